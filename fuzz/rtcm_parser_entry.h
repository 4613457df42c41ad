// Fuzz entry: a byte stream through the RTCM 3 frame parser (fed whole and byte by byte, which
// must agree), every frame it yields through the MSM parser, and the input itself as a bare MSM
// payload.
#pragma once

#include <vector>

#include "fuzz/support.h"
#include "tervik/protocol/rtcm/msm.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::fuzz {

inline void checkMSM(const tervik::Result<tervik::rtcm::MSMMessage>& msm, ErrorList errors) {
  if (!msm) {
    Note(errors, msm.error());
    return;
  }
  Require(msm->CellMask.size() == static_cast<std::size_t>(msm->SatelliteCount * msm->SignalCount),
          "MSM cell mask size is not satellites x signals");
  Require(msm->Cells.size() <= 64 && msm->Cells.size() == static_cast<std::size_t>(msm->ValidCellCount),
          "MSM cell count");
  for (const auto& cell : msm->Cells) {
    Require(cell.SatelliteIndex < msm->Satellites.size() && cell.SignalIndex < msm->Signals.size(),
            "MSM cell points outside the satellite or signal list");
  }
}

inline void RTCMParserEntry(Bytes data, ErrorList errors = nullptr) {
  using namespace tervik::rtcm;
  std::vector<RTCMMessage> whole;
  Parser runs;
  runs.Feed(data, [&](FeedResult&& r) {
    Require(r.complete == r.message.has_value(), "complete without a message");
    Note(errors, r.err);
    if (r.message) whole.push_back(std::move(*r.message));
  });

  std::vector<RTCMMessage> single;
  Parser bytes;
  for (std::uint8_t b : data) {
    FeedResult r = bytes.Feed(b);
    Require(r.complete == r.message.has_value(), "complete without a message");
    if (r.message) single.push_back(std::move(*r.message));
  }
  Require(whole.size() == single.size(), "frames differ between run and byte feeding");

  for (std::size_t i = 0; i < whole.size(); ++i) {
    RTCMMessage& m = whole[i];
    Require(m.Data == single[i].Data && m.Type == single[i].Type && m.StationID == single[i].StationID,
            "frame contents differ between run and byte feeding");
    Require(m.Length >= 1 && m.Length <= 1023 && m.Data.size() == static_cast<std::size_t>(m.Length) + 6,
            "frame length");
    checkMSM(ParseMSM(&m), errors);
  }
  checkMSM(ParseMSMPayload(data), errors);
}

}  // namespace korvex::fuzz
