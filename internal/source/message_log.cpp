#include "internal/source/message_log.h"

#include <fmt/format.h>

#include "tervik/protocol/rtcm/msm.h"

namespace korvex::source {
namespace {

bool isMSM4to7(int number) {
  return number >= 1074 && number <= 1137 && number % 10 >= 4 && number % 10 <= 7;
}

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

}  // namespace

std::string rtcmInfo(const tervik::rtcm::RTCMMessage& message) {
  if (!isMSM4to7(message.Type)) return fmt::format("[RTCM] RTCM {}({:03d})", message.Type, message.Length);
  if (message.Data.size() < 6) return fmt::format("[RTCM] RTCM {}: incomplete frame", message.Type);
  auto msm = tervik::rtcm::ParseMSM(&message);
  if (!msm) return fmt::format("[RTCM] RTCM {}: {}", message.Type, msm.error());
  return fmt::format(
      "[RTCM] RTCM {}({:03d}): station={} {} MSM{} nsat={} nCell={} signals={} epoch={}:{} more={}",
      message.Type, message.Length, msm->StationID, msm->Constellation, msm->Version,
      msm->SatelliteCount, msm->Cells.size(), signalNames(*msm), msm->TimeSystem, msm->RawEpoch,
      msm->MultipleMessage);
}

std::string bxfInfo(std::uint8_t cls, std::uint8_t msg, std::span<const std::uint8_t> payload) {
  const bool navPVT = cls == 0x01 && (msg == 0xC1 || msg == 0xC2);
  std::string name = navPVT ? "NAV-PVT" : fmt::format("0x{:02X}{:02X}", cls, msg);
  return fmt::format("[BXF] BXF {} ({})", name, payload.size());
}

}  // namespace korvex::source
