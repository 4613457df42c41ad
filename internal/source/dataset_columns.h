// The compact stores of a dataset: the signal observations of one signal key and the stream
// events of a file. A day of recording holds tens of millions of observations, so neither keeps a
// row of texts per record: times are indices into the dataset's table of frame times, C/N0,
// elevation, azimuth and the flags are packed into 12 bytes, the texts of a key are kept once and
// labels once per change. Rows that do not fit the packed form (a C/N0 that is not a multiple of
// 1/16 dB-Hz, out-of-range angles, texts that differ from the key's) are kept whole beside the
// packed ones, so every row reads back exactly as it was stored.
//
// Both stores are immutable once the load returns and may be read from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/source/signals.h"

namespace korvex::source {

// Seconds on the dataset's relative timeline, one entry per distinct frame time in file order.
using FrameTimes = std::vector<double>;

// One signal observation: the row the signal store reported and when.
struct SignalRecord {
  double Elapsed = 0;  // seconds on the relative timeline
  source::Signal Signal;
};

// The fields of an observation the statistics, charts and exports read, without the row's texts.
struct SignalObservation {
  double Elapsed = 0;
  double CNR = 0;  // dB-Hz
  bool Valid = false;
  int Elevation = 0;  // degrees
  int Azimuth = 0;    // degrees
  bool SkyValid = false;
  bool Used = false;
};

// The observations of one signal key in file order.
class SignalSeries {
 public:
  SignalSeries() = default;

  // A series of hand-made records (tests, tools); the loader builds its series itself.
  static SignalSeries FromRecords(std::span<const SignalRecord> records);

  std::size_t size() const { return packed_.size(); }
  bool empty() const { return packed_.empty(); }

  // Observation i without its texts: what statistics and exports need, cheaply.
  SignalObservation Observation(std::size_t i) const;
  double Elapsed(std::size_t i) const { return (*times_)[packed_[i].time]; }

  // Record i with its whole signal row (texts, label, update times) as the store reported it.
  SignalRecord operator[](std::size_t i) const;
  SignalRecord front() const { return (*this)[0]; }
  SignalRecord back() const { return (*this)[size() - 1]; }

  // Iteration over whole records (by value): `for (const SignalRecord& r : series)`.
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = SignalRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = SignalRecord;
    iterator(const SignalSeries* series, std::size_t i) : series_(series), i_(i) {}
    SignalRecord operator*() const { return (*series_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const iterator& other) const { return i_ == other.i_; }

   private:
    const SignalSeries* series_;
    std::size_t i_;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

  // The bytes the series occupies (its capacity), for memory accounting.
  std::size_t MemoryBytes() const;

 private:
  friend class signalSeriesBuilder;

  struct packed {
    std::uint32_t time;         // index into the frame times
    std::uint16_t cnr;          // C/N0 in 1/16 dB-Hz
    std::int16_t azimuth;
    std::uint16_t updatedBack;  // frame times between the row's update and this record
    std::int8_t elevation;
    std::uint8_t flags;
  };
  static_assert(sizeof(packed) == 12);

  const Signal* wideRow(std::size_t i) const;
  const std::string& label(std::size_t i) const;

  std::shared_ptr<const FrameTimes> times_;
  Signal key_;  // the key's texts, signal ID, code and band, as the first row had them
  std::vector<packed> packed_;
  std::vector<std::string> labels_;  // the distinct labels of the series
  // (first record, label index) at every change of label.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> labelRuns_;
  std::vector<std::pair<std::uint32_t, Signal>> wide_;  // rows kept whole, by record index
};

// Appends rows to one series; only the loaders use it.
class signalSeriesBuilder {
 public:
  explicit signalSeriesBuilder(std::shared_ptr<const FrameTimes> times);

  // Appends `row` observed at frame time `time` (an index into the frame times).
  void Append(std::uint32_t time, const Signal& row);
  // Appends an observation at frame time `time` whose row is the key's texts with no label, no
  // sky position and no usage, updated at that same time: the rows of RTCM observations.
  void AppendObservation(std::uint32_t time, double cnr, bool valid);
  // Whether `row` has the texts and signal details of the series' key.
  bool HasKeyOf(const Signal& row) const;
  // Room for `n` records in all, judged by the loader from the share of the file read.
  void Reserve(std::size_t n) { series_.packed_.reserve(n); }
  std::size_t Size() const { return series_.packed_.size(); }
  std::size_t Capacity() const { return series_.packed_.capacity(); }

  SignalSeries Finish() &&;

 private:
  SignalSeries series_;
  std::size_t labelIndex_ = 0;  // the label of the last record
};

// One frame or rejected candidate of a stream, or one record of a .pos file.
struct StreamEvent {
  double Elapsed = 0;
  std::string Protocol;  // "NMEA", "RTCM", "BXF", "POS", or the decoder's protocol number
  std::string Message;   // GPGGA, 1077, 0x01C2, Q=1, "Rejected frame candidate"
  std::int64_t Bytes = 0;
  bool Rejected = false;
};

// The events of a file in order (non-decreasing Elapsed); their protocol and message texts are
// kept once per distinct pair.
class EventList {
 public:
  EventList() = default;

  std::size_t size() const { return packed_.size(); }
  bool empty() const { return packed_.empty(); }
  double Elapsed(std::size_t i) const { return (*times_)[packed_[i].time]; }
  StreamEvent operator[](std::size_t i) const;
  StreamEvent front() const { return (*this)[0]; }
  StreamEvent back() const { return (*this)[size() - 1]; }

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = StreamEvent;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = StreamEvent;
    iterator(const EventList* list, std::size_t i) : list_(list), i_(i) {}
    StreamEvent operator*() const { return (*list_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const iterator& other) const { return i_ == other.i_; }

   private:
    const EventList* list_;
    std::size_t i_;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

  // The index of the first event at or after `t` seconds; size() when there is none.
  std::size_t Index(double t) const;

  std::size_t MemoryBytes() const;

 private:
  friend class eventListBuilder;

  struct kind {
    std::string protocol;
    std::string message;
    bool rejected = false;
  };
  struct packed {
    std::uint32_t time;  // index into the frame times
    std::uint32_t kind;  // index into kinds_
    std::uint32_t bytes;
  };

  std::shared_ptr<const FrameTimes> times_;
  std::vector<kind> kinds_;
  std::vector<packed> packed_;
};

// Appends events; only the loaders use it.
class eventListBuilder {
 public:
  explicit eventListBuilder(std::shared_ptr<const FrameTimes> times);

  void Append(std::uint32_t time, std::string_view protocol, std::string_view message,
              std::int64_t bytes, bool rejected);
  void Reserve(std::size_t n) { list_.packed_.reserve(n); }
  std::size_t Size() const { return list_.packed_.size(); }
  std::size_t Capacity() const { return list_.packed_.capacity(); }

  EventList Finish() && { return std::move(list_); }

 private:
  EventList list_;
  std::unordered_map<std::string, std::uint32_t> kinds_;  // protocol, NUL, message, rejected
  std::string kindKey_;
};

}  // namespace korvex::source
