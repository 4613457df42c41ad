#include "internal/source/message_log.h"

#include <fmt/format.h>

#include "internal/rtcm/decode.h"
#include "tervik/protocol/als/nav_pvt.h"

namespace korvex::source {
namespace {

std::string signalNames(const tervik::rtcm::MSMMessage& msm) {
  std::string names;
  for (const auto& sig : msm.Signals) {
    if (!names.empty()) names += ',';
    if (!sig.Band.empty()) names += sig.Band;
    else if (!sig.Code.empty()) names += sig.Code;
    else names += fmt::format("ID{}?", sig.SignalID);
  }
  return names;
}

void feed(std::span<const RTCMConsumer> consumers, const RTCMValue& value) {
  for (const RTCMConsumer& consume : consumers) consume(value);
}

// The field decoder's summary, with its error after a bar; a message that cannot be decoded
// far enough to be summarised gets the decode-failed line.
std::string decodedInfo(const tervik::rtcm::RTCMMessage& message, std::span<const RTCMConsumer> consumers) {
  tervik::rtcm::RTCMMessage decoded = message;
  const korvex::rtcm::Decoded d = korvex::rtcm::DecodeSignalMessage(&decoded);
  if (d.Record) feed(consumers, std::cref(*d.Record));
  if (d.Err == korvex::rtcm::ErrDecodeFailed) return rtcmDecodeFailed(message);
  if (d.Err) return fmt::format("[RTCM] {} | {}", decoded.Summary, d.Err.Text());
  return "[RTCM] " + decoded.Summary;
}

std::string msmInfo(const tervik::rtcm::RTCMMessage& message, std::span<const RTCMConsumer> consumers) {
  if (message.Data.size() < 6) return fmt::format("[RTCM] RTCM {}: incomplete frame", message.Type);
  auto msm = tervik::rtcm::ParseMSM(&message);
  if (!msm) return fmt::format("[RTCM] RTCM {}: {}", message.Type, msm.error());
  feed(consumers, std::cref(*msm));
  return fmt::format(
      "[RTCM] RTCM {}({:03d}): station={} {} MSM{} nsat={} nCell={} signals={} epoch={}:{} more={}",
      message.Type, message.Length, msm->StationID, msm->Constellation, msm->Version,
      msm->SatelliteCount, msm->Cells.size(), signalNames(*msm), msm->TimeSystem, msm->RawEpoch,
      msm->MultipleMessage);
}

}  // namespace

bool isMSM4to7(int number) {
  return number >= 1074 && number <= 1137 && number % 10 >= 4 && number % 10 <= 7;
}

std::string rtcmInfo(const tervik::rtcm::RTCMMessage& message, std::span<const RTCMConsumer> consumers) {
  // Decoders and consumers see whatever a device sends; whatever goes wrong inside them costs
  // this one line, never the session.
  try {
    return isMSM4to7(message.Type) ? msmInfo(message, consumers) : decodedInfo(message, consumers);
  } catch (...) {
    return rtcmDecodeFailed(message);
  }
}

bool feedRTCM(const tervik::rtcm::RTCMMessage& message, std::span<const RTCMConsumer> consumers,
              const tervik::Result<tervik::rtcm::MSMMessage>* msm) {
  try {
    if (!isMSM4to7(message.Type)) {
      tervik::rtcm::RTCMMessage decoded = message;
      const korvex::rtcm::Decoded d = korvex::rtcm::DecodeSignalMessage(&decoded);
      if (d.Record) feed(consumers, std::cref(*d.Record));
      return true;
    }
    if (message.Data.size() < 6) return true;
    if (msm) {
      if (*msm) feed(consumers, std::cref(**msm));
      return true;
    }
    auto parsed = tervik::rtcm::ParseMSM(&message);
    if (parsed) feed(consumers, std::cref(*parsed));
    return true;
  } catch (...) {
    return false;
  }
}

std::string rtcmDecodeFailed(const tervik::rtcm::RTCMMessage& message) {
  return fmt::format("[RTCM] RTCM {}({:03d}): decode failed", message.Type, message.Length);
}

std::string bxfInfo(std::uint8_t cls, std::uint8_t msg, std::span<const std::uint8_t> payload) {
  const bool navPVT = cls == 0x01 && (msg == 0xC1 || msg == 0xC2);
  std::string name = navPVT ? "NAV-PVT" : fmt::format("0x{:02X}{:02X}", cls, msg);
  std::string line = fmt::format("[BXF] BXF {} ({})", name, payload.size());
  if (!navPVT) return line;
  auto pvt = tervik::als::DecodeNavPVT(payload);
  if (!pvt) return line + " | " + pvt.error().Text();
  return line + fmt::format(" fix={} sats={} lat={:.7f} lon={:.7f} hMSL={:.3f}m hAcc={:.3f}m", pvt->FixTypeName(),
                            pvt->NumSV, pvt->Lat, pvt->Lon, pvt->HMSL, pvt->HAcc);
}

}  // namespace korvex::source
