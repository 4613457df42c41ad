// Field-level decoding of one RTCM 3 message: dispatch from message number to decoder, the
// message descriptions and the one-line summary that the message log shows.
//
// Decoding never reads outside the frame in RTCMMessage::Data, whatever its contents.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "internal/rtcm/ephemeris.h"
#include "internal/rtcm/errors.h"
#include "internal/rtcm/legacy_observations.h"
#include "internal/rtcm/msm_decoder.h"
#include "internal/rtcm/ssr.h"
#include "internal/rtcm/station.h"
#include "tervik/base/error.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::rtcm {

using DecodedRecord =
    std::variant<ObservationData, MSMData, StationCoordinates, StationCoordinatesAlt, AntennaDescriptor,
                 AntennaDescriptorSerial, ReceiverInfo, GPSEphemeris, GLONASSEphemeris, BeiDouEphemeris,
                 GalileoEphemeris, SSROrbitClockCorrection, SSRCodeBiasCorrection, SSRPhaseBiasCorrection>;

// A record, an error, or both (a decoder's error is kept beside whatever record it produced).
struct Decoded {
  std::optional<DecodedRecord> Record;
  tervik::Error Err;
};

// Decodes `msg` by its number and sets msg->Summary. Errors: "nil message" (no summary),
// ErrDecodeFailed (no summary), ErrUnsupportedMessage wrapped with the number, and the decoders'
// own errors (the summary is still built).
Decoded DecodeRTCMMessage(tervik::rtcm::RTCMMessage* msg);

// DecodeRTCMMessage, except that SBAS (1101-1107) and NavIC (1131-1137) MSMs are decoded too.
Decoded DecodeSignalMessage(tervik::rtcm::RTCMMessage* msg);

// "GPS Ephemeris", "Galileo MSM7", ...; "Unknown (%d)" for numbers without a description.
std::string GetMessageTypeDescription(int type);

}  // namespace korvex::rtcm
