#include "internal/model/ring.h"

#include <algorithm>
#include <utility>

namespace korvex::model {

Ring::Ring(int capacity) : points_(static_cast<std::size_t>(std::max(capacity, 1))) {}

Ring NewRing(int capacity) { return Ring(capacity); }

void Ring::Add(Point p) {
  points_[head_] = std::move(p);
  head_ = (head_ + 1) % Capacity();
  if (size_ < Capacity()) ++size_;
}

void Ring::appendValid(std::vector<Point>& out) const {
  // head_ < capacity and size_ <= capacity, so the oldest index stays in range without wrapping
  // below zero.
  const int start = (head_ + Capacity() - size_) % Capacity();
  const int firstRun = std::min(size_, Capacity() - start);
  const auto begin = points_.begin();
  out.insert(out.end(), begin + start, begin + start + firstRun);
  out.insert(out.end(), begin, begin + (size_ - firstRun));
}

std::vector<Point> Ring::CopyInto(std::vector<Point> dst) const {
  const auto size = static_cast<std::size_t>(size_);
  if (dst.capacity() < size || dst.capacity() > points_.size()) {
    dst = std::vector<Point>();
    dst.reserve(points_.size());
  } else {
    dst.clear();
  }
  appendValid(dst);
  return dst;
}

std::vector<Point> Ring::Copy() const { return CopyInto({}); }

std::optional<Point> Ring::Last() const {
  if (size_ == 0) return std::nullopt;
  return points_[(head_ + Capacity() - 1) % Capacity()];
}

void Ring::Resize(int capacity) {
  capacity = std::max(capacity, 1);
  if (capacity == Capacity()) return;
  std::vector<Point> kept;
  kept.reserve(static_cast<std::size_t>(size_));
  appendValid(kept);
  const auto keep = std::min(kept.size(), static_cast<std::size_t>(capacity));
  points_ = std::vector<Point>(static_cast<std::size_t>(capacity));
  head_ = 0;
  size_ = 0;
  for (auto it = kept.end() - static_cast<std::ptrdiff_t>(keep); it != kept.end(); ++it) {
    Add(std::move(*it));
  }
}

}  // namespace korvex::model
