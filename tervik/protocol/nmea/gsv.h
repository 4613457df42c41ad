// GSV, the satellites-in-view sentence: elevation, azimuth and C/N0 of up to four satellites per
// sentence, in rounds of several sentences per talker (and per signal with NMEA 4.10).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tervik/base/error.h"

namespace tervik::nmea {

// One satellite block of a GSV sentence.
struct GSVSat {
  std::string ID;     // as written ("05")
  int Elevation = 0;  // degrees; 0 when empty
  int Azimuth = 0;    // degrees true; 0 when empty
  int SNR = -1;       // C/N0 in dB-Hz; -1 when empty (not tracked)
};

// A parsed GSV sentence. Numbers that do not parse are 0.
struct GSVData {
  std::string Talker;  // the type without its final "GSV"
  int TotalMessages = 0;
  int MessageNumber = 0;
  int SatsInView = 0;
  std::vector<GSVSat> Satellites;  // one per complete block with a satellite ID
  std::string SignalID;            // NMEA 4.10 trailing signal ID, trimmed; empty when absent
};

// Parses a GSV sentence of any talker. A trailing field that does not fit a four-field block is
// the signal ID when it is alone, and ignored (with the partial block) otherwise. Errors: those
// of ParseNMEA as they are, "not a GSV sentence", "not enough fields in GSV sentence" (fewer
// than 3).
Result<GSVData> ParseGSV(std::string_view line);

struct SentenceView;

// GSVSat and GSVData with views into the sentence's line instead of copies.
struct GSVSatView {
  std::string_view ID;
  int Elevation = 0;
  int Azimuth = 0;
  int SNR = -1;
};
struct GSVView {
  std::string_view Talker;
  int TotalMessages = 0;
  int MessageNumber = 0;
  int SatsInView = 0;
  std::vector<GSVSatView> Satellites;
  std::string_view SignalID;
};

// ParseGSV of a sentence SplitSentence has split: fills `out` (reusing its storage) with what
// ParseGSV gives for that line and returns ParseGSV's error after the split's. A sentence that
// did not split is "not a GSV sentence".
Error ReadGSV(const SentenceView& sentence, GSVView& out);

}  // namespace tervik::nmea
