// The bounded store of live plot points: a fixed-capacity circular buffer that overwrites its
// oldest point once full, so a long session keeps only the most recent positions.
//
// Not safe for concurrent use; its owner (the session) guards it with its own lock and hands out
// copies made with Copy or CopyInto.
#pragma once

#include <optional>
#include <vector>

#include "internal/model/point.h"

namespace korvex::model {

class Ring {
 public:
  // Stores `p` as the newest point; once the ring is full the oldest point is overwritten.
  void Add(Point p);

  // The valid points, oldest first: exactly Size() of them in every state. The storage of `dst`
  // is reused when its capacity is at least Size() and at most Capacity() (so a caller can keep
  // one buffer across snapshots without pinning a larger one); otherwise fresh storage with room
  // for Capacity() points is allocated.
  std::vector<Point> CopyInto(std::vector<Point> dst) const;

  // CopyInto of an empty list: always fresh storage.
  std::vector<Point> Copy() const;

  // The newest point, or none when the ring is empty.
  std::optional<Point> Last() const;

  // Changes the capacity, keeping the newest min(Size(), capacity) points in their order. A
  // capacity below 1 is taken as 1. Callers normally pass a capacity PlotOptions::Validate
  // accepted.
  void Resize(int capacity);

  // Number of valid points, 0 to Capacity().
  int Size() const { return size_; }

  // Maximum number of points kept.
  int Capacity() const { return static_cast<int>(points_.size()); }

 private:
  friend Ring NewRing(int capacity);
  explicit Ring(int capacity);

  // Appends the valid points to `out`, oldest first.
  void appendValid(std::vector<Point>& out) const;

  std::vector<Point> points_;  // storage; its length is the capacity
  int head_ = 0;               // where the next point is written
  int size_ = 0;
};

// An empty ring of `capacity` points. A capacity below 1 is taken as 1: an empty store could not
// place any point and its index arithmetic would divide by zero.
Ring NewRing(int capacity);

}  // namespace korvex::model
