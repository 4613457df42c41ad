// The session's latest log lines. A stream of tens of thousands of frames a second is read by a
// person a thousand lines at a time at most, so each line is kept as what it is made from (the
// sentence, the frame and its time) and written out only when it is read: the same text the
// line builders give for it, made on the reader's thread instead of for every frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tervik/base/time.h"

namespace korvex::source {

class logLines {
 public:
  static constexpr std::size_t kCapacity = 1000;

  // One kept line. Its storage is reused by the line that replaces it, so a full ring keeps
  // lines without allocating.
  struct record {
    enum class kind : std::uint8_t { text, nmea, rtcm, als };
    kind what = kind::text;
    std::string data;  // text: the line; nmea: the sentence; rtcm, als: the whole frame
    tervik::Time at;   // rtcm: the time the message's summary is judged against

    // The line as the builders of message_log.h make it.
    std::string line() const;
  };

  void text(std::string_view line) { next(record::kind::text, line); }
  // "[ASCII] " and the sentence.
  void nmea(std::string_view sentence) { next(record::kind::nmea, sentence); }
  // rtcmInfo of the framed message (header, payload and CRC) completed at `at`.
  void rtcm(std::span<const std::uint8_t> frame, const tervik::Time& at);
  // bxfInfo of the ALS frame (header, payload and checksum).
  void als(std::span<const std::uint8_t> frame);

  // The number of lines ever kept.
  std::uint64_t count() const { return count_; }

  // The records from `after` to the newest, at most the last kCapacity; `next` is count().
  // Copies, so that the lines can be written out after the owner's lock is released.
  std::vector<record> since(std::uint64_t after, std::uint64_t& next) const;

  // The lines of `records`, in order.
  static std::vector<std::string> lines(const std::vector<record>& records);

 private:
  void next(record::kind what, std::string_view data);

  std::array<record, kCapacity> ring_{};
  std::uint64_t count_ = 0;
};

}  // namespace korvex::source
