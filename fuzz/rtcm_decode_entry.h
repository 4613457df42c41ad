// Fuzz entry: one RTCM 3 message through the field decoders and the summary line.
//
// The first input byte chooses the shape: with bit 0 clear the rest is a payload (cut to 1,023
// bytes) wrapped in a frame with a correct header and CRC, so every decoder sees any payload;
// with it set the rest is the message's Data as it stands, so the decoders also meet frames whose
// length field and size disagree. Bits 1-5 move the reception time over a day and a half, which
// drives the epoch unwrapping of the summary.
#pragma once

#include <algorithm>
#include <vector>

#include "fuzz/support.h"
#include "internal/rtcm/decode.h"
#include "internal/rtcm/summary.h"
#include "tervik/protocol/rtcm/crc24q.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::fuzz {

inline tervik::rtcm::RTCMMessage RTCMMessageFromInput(Bytes data) {
  using namespace tervik::rtcm;
  const std::uint8_t mode = TakeByte(data);
  RTCMMessage msg;
  msg.Timestamp = tervik::Time::Date(2024, 8, 18, 21 + ((mode >> 1) & 0x1F), 14, 25, 0);
  if ((mode & 1) == 0) {
    Bytes payload = data.first(std::min<std::size_t>(data.size(), 1023));
    msg.Data = {0xD3, static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size())};
    msg.Data.insert(msg.Data.end(), payload.begin(), payload.end());
    std::uint32_t crc = Rtk_CRC24q(msg.Data);
    msg.Data.push_back(static_cast<std::uint8_t>(crc >> 16));
    msg.Data.push_back(static_cast<std::uint8_t>(crc >> 8));
    msg.Data.push_back(static_cast<std::uint8_t>(crc));
    msg.Length = static_cast<int>(payload.size());
  } else {
    msg.Data.assign(data.begin(), data.end());
    msg.Length = data.size() >= 3 ? ((data[1] & 0x03) << 8) | data[2] : 0;
  }
  Bytes payload = Bytes(msg.Data).subspan(std::min<std::size_t>(3, msg.Data.size()));
  detail::MessageMetadata meta = detail::extractMessageMetadata(payload);
  msg.Type = meta.type;
  msg.StationID = meta.stationID;
  return msg;
}

inline void RTCMDecodeEntry(Bytes data, ErrorList errors = nullptr) {
  using namespace korvex::rtcm;
  tervik::rtcm::RTCMMessage msg = RTCMMessageFromInput(data);
  tervik::rtcm::RTCMMessage copy = msg;

  Decoded decoded = DecodeRTCMMessage(&msg);
  Note(errors, decoded.Err);
  Decoded signal = DecodeSignalMessage(&copy);
  Note(errors, signal.Err);
  (void)GetMessageTypeDescription(msg.Type);
  if (decoded.Record) {
    detail::ReferenceTime ref = detail::referenceTimeOf(msg);
    (void)detail::decodedTimeText(*decoded.Record, ref);
    Require(msg.Summary == detail::updateSummaryFromDecoded(msg, &*decoded.Record),
            "summary differs between two builds");
  }
}

}  // namespace korvex::fuzz
