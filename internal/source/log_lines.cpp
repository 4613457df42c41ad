/*
 * Keeps a fixed ring of kCapacity records, each holding a kind, the raw sentence or frame bytes
 * and, for RTCM, a time, and builds the text only when it is read. next overwrites slot count_ %
 * kCapacity, and count_ counts every record ever kept, so since can clamp a reader's position to
 * the part still in the ring. record::line rebuilds the text with the builders of message_log.h.
 */
#include "internal/source/log_lines.h"

#include <algorithm>

#include "internal/source/message_log.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::source {
namespace {

std::string_view textOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

void logLines::next(record::kind what, std::string_view data) {
  // With 1500 records kept, the next one goes to slot 500; assign reuses the slot's storage.
  record& r = ring_[count_ % kCapacity];
  r.what = what;
  r.data.assign(data);
  // Cleared so that an RTCM time left in a reused slot never reaches a record of another kind.
  r.at = {};
  ++count_;
}

void logLines::rtcm(std::span<const std::uint8_t> frame, const tervik::Time& at) {
  next(record::kind::rtcm, textOf(frame));
  // count_ - 1 is the slot next has just written.
  ring_[(count_ - 1) % kCapacity].at = at;
}

void logLines::als(std::span<const std::uint8_t> frame) { next(record::kind::als, textOf(frame)); }

std::vector<logLines::record> logLines::since(std::uint64_t after, std::uint64_t& next) const {
  // A position past count_ gives nothing; one older than the ring is raised to the oldest record
  // kept. For example, with count 1500 and after 0, the result holds 500 to 1499.
  after = std::min(after, count_);
  if (count_ > kCapacity) after = std::max(after, count_ - kCapacity);
  std::vector<record> out;
  out.reserve(count_ - after);
  for (std::uint64_t i = after; i < count_; ++i) out.push_back(ring_[i % kCapacity]);
  next = count_;
  return out;
}

std::vector<std::string> logLines::lines(const std::vector<record>& records) {
  std::vector<std::string> out;
  out.reserve(records.size());
  for (const record& r : records) out.push_back(r.line());
  return out;
}

std::string logLines::record::line() const {
  switch (what) {
    case kind::text:
      break;
    case kind::nmea:
      return "[ASCII] " + data;
    case kind::rtcm: {
      const std::span<const std::uint8_t> frame = bytesOf(data);
      tervik::rtcm::RTCMMessage message;
      // The frame's first 3 bytes and last 3 bytes are dropped, keeping the payload between the
      // header and the CRC.
      const std::span<const std::uint8_t> payload = frame.subspan(3, frame.size() - 6);
      const auto meta = tervik::rtcm::detail::extractMessageMetadata(payload);
      message.Type = meta.type;
      message.StationID = meta.stationID;
      message.Length = static_cast<int>(payload.size());
      message.Data.assign(frame.begin(), frame.end());
      message.Timestamp = at;
      return rtcmInfo(message);
    }
    case kind::als: {
      const std::span<const std::uint8_t> frame = bytesOf(data);
      // Passes frame bytes 2 and 3 and the payload from byte 6, leaving out the last 2 bytes.
      return bxfInfo(frame[2], frame[3], frame.subspan(6, frame.size() - 8));
    }
  }
  // Text records are returned as stored.
  return data;
}

}  // namespace korvex::source
