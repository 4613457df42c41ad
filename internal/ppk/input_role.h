// What a PPK input file is: a RINEX observation or navigation file by its first header line, or
// an RTCM 3 recording that carries observations.
#pragma once

#include <string>

#include "internal/ppk/project_files.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/os_file.h"

namespace korvex::ppk {

// An input opened for reading, with the header of its first 80 bytes; the file is positioned at
// its start again.
struct peekedInput {
  tervik::File file;
  rinexHeader header;
};
tervik::Result<peekedInput> peekPPKInput(const tervik::Context& ctx, const std::string& path);

// Whether a RINEX type is a navigation file's (N, G, H, J, L).
bool navigationType(char type);

// The role of a base file: 1 (base-navigation) for a RINEX 2/3 navigation file; 0
// (base-observation) for a RINEX observation file of version 2 or later, or for a file without a
// RINEX header that holds RTCM 3 observations. Otherwise the diagnostic "select a RINEX
// observation file, a RINEX 2/3 navigation file, or a standard RTCM3 observation recording".
tervik::Result<int> ppkInputRole(const tervik::Context& ctx, const std::string& source);

// Whether `file`, read from its current position in 32 KiB blocks (the context checked before
// each), holds a complete RTCM 3 observation message: 1002, 1004, 1010, 1012 or MSM4-7 of GPS,
// GLONASS, Galileo, SBAS, QZSS, BeiDou or NavIC. Stops at the first one; false at the end, on a
// read error or when cancelled.
bool hasPPKRTCMObservations(const tervik::Context& ctx, tervik::File& file);

}  // namespace korvex::ppk
