// The session's one-line log texts for RTCM messages and ALS frames (the NMEA line is the
// sentence itself).
//
// MSM4-MSM7 messages are described from their light parse: station, constellation, level,
// satellite and cell counts, signal names and the raw epoch. Other RTCM messages get the field
// decoder's summary (and its error after " | "). Consumers (the session's signal store) get each
// decoded value; a fault inside a decoder or a consumer is contained and logged as "decode
// failed". ALS frames are named by their identifier and payload length, NAV-PVT with its fix.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>

#include "internal/rtcm/decode.h"
#include "tervik/protocol/rtcm/msm.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::source {

// What a consumer gets for one RTCM message: the field decoder's record, or the light parse of
// an MSM4-7.
using RTCMValue = std::variant<std::reference_wrapper<const rtcm::DecodedRecord>,
                               std::reference_wrapper<const tervik::rtcm::MSMMessage>>;
using RTCMConsumer = std::function<void(const RTCMValue&)>;

// MSM4-MSM7: the messages described from their light parse (1074-1137, ending in 4-7).
bool isMSM4to7(int number);

// The log line of one framed RTCM message ("[RTCM] ..."), calling every consumer with the
// decoded value.
std::string rtcmInfo(const tervik::rtcm::RTCMMessage& message, std::span<const RTCMConsumer> consumers = {});

// What rtcmInfo does for the consumers, without making the line: every consumer is called with
// the decoded value. `msm`, when the caller has it, is ParseMSM's result for an MSM4-7 message,
// which is then not parsed again. False when a decoder or consumer failed abnormally: the
// message's line is then rtcmDecodeFailed(message); otherwise it is rtcmInfo(message).
bool feedRTCM(const tervik::rtcm::RTCMMessage& message, std::span<const RTCMConsumer> consumers,
              const tervik::Result<tervik::rtcm::MSMMessage>* msm = nullptr);

// "[RTCM] RTCM <number>(<length>): decode failed".
std::string rtcmDecodeFailed(const tervik::rtcm::RTCMMessage& message);

// The log line of one ALS frame ("[BXF] BXF <name> (<payload length>)").
std::string bxfInfo(std::uint8_t cls, std::uint8_t msg, std::span<const std::uint8_t> payload);

}  // namespace korvex::source
