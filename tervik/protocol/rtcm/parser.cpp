#include "tervik/protocol/rtcm/parser.h"

#include <algorithm>

#include "tervik/protocol/rtcm/bits.h"
#include "tervik/protocol/rtcm/crc24q.h"

namespace tervik::rtcm {

FeedResult Parser::Feed(std::uint8_t b) {
  FeedResult out;
  switch (state_) {
    case parserState::hunting:
      if (b == 0xD3) {
        buffer_[0] = b;
        size_ = 1;
        expectedSize_ = 0;
        state_ = parserState::lengthHigh;
      }
      break;
    case parserState::lengthHigh:
      buffer_[size_++] = b;
      state_ = parserState::lengthLow;
      break;
    case parserState::lengthLow: {
      // The reserved bits are left to the consumers: a frame with them set still frames here.
      const std::size_t length = (std::size_t{buffer_[1] & 0x03u} << 8) | b;
      if (length == 0) {
        state_ = parserState::hunting;
        size_ = 0;
        out.err = Errorf("invalid rtcm payload length {}", length);
        break;
      }
      buffer_[size_++] = b;
      expectedSize_ = length;
      state_ = parserState::payload;
      break;
    }
    case parserState::payload:
      buffer_[size_++] = b;
      if (size_ == 3 + expectedSize_) state_ = parserState::crc1;
      break;
    case parserState::crc1:
      buffer_[size_++] = b;
      state_ = parserState::crc2;
      break;
    case parserState::crc2:
      buffer_[size_++] = b;
      state_ = parserState::crc3;
      break;
    case parserState::crc3: {
      buffer_[size_++] = b;
      state_ = parserState::hunting;
      const std::size_t body = 3 + expectedSize_;
      const std::uint32_t received = (std::uint32_t{buffer_[body]} << 16) |
                                     (std::uint32_t{buffer_[body + 1]} << 8) | buffer_[body + 2];
      const std::span<const std::uint8_t> frame(buffer_.data(), size_);
      if (Rtk_CRC24q(frame.first(body)) != received) break;
      const auto meta = detail::extractMessageMetadata(frame.subspan(3, expectedSize_));
      out.complete = true;
      out.message = RTCMMessage{
          .Type = meta.type,
          .Length = static_cast<int>(expectedSize_),
          .Data = std::vector<std::uint8_t>(frame.begin(), frame.end()),
          .Timestamp = Time::Now(),
          .StationID = meta.stationID,
          .Summary = {},
      };
      break;
    }
  }
  return out;
}

void Parser::Feed(std::span<const std::uint8_t> data, FunctionRef<void(FeedResult&&)> result) {
  while (!data.empty()) {
    if (state_ == parserState::payload) {
      const std::size_t run = std::min(data.size(), 3 + expectedSize_ - size_);
      std::copy_n(data.begin(), run, buffer_.begin() + static_cast<std::ptrdiff_t>(size_));
      size_ += run;
      if (size_ == 3 + expectedSize_) state_ = parserState::crc1;
      data = data.subspan(run);
      continue;
    }
    FeedResult out = Feed(data.front());
    data = data.subspan(1);
    if (out.complete || out.err) result(std::move(out));
  }
}

namespace detail {

MessageMetadata extractMessageMetadata(std::span<const std::uint8_t> payload) {
  if (payload.size() < 3) return {};
  return {static_cast<int>(GetBitU(payload, 0, 12)),
          static_cast<std::uint16_t>(GetBitU(payload, 12, 12))};
}

}  // namespace detail
}  // namespace tervik::rtcm
