// GSA, the sentence naming the satellites used in the fix and the dilutions of precision. One
// GSA per constellation in multi-GNSS output, told apart by talker or the NMEA 4.10 system ID.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tervik/base/error.h"

namespace tervik::nmea {

// A parsed GSA sentence. Numbers that are empty or do not parse are 0.
struct GSAData {
  std::string Talker;               // the type without its final "GSA" (GN, GP, GL, GA, GB, GQ...)
  std::string SystemID;             // NMEA 4.10 system ID (field 17), trimmed; empty with 17 fields
  std::string Mode1;                // selection mode as written (M or A)
  int Mode2 = 0;                    // 1 no fix, 2 2-D, 3 3-D
  std::vector<std::string> SatIDs;  // the non-empty IDs of fields 2-13, in order
  double PDOP = 0;
  double HDOP = 0;
  double VDOP = 0;
};

// Parses a GSA sentence of any talker. Errors: those of ParseNMEA as they are,
// "not a GSA sentence", "not enough fields in GSA sentence" (fewer than 17).
Result<GSAData> ParseGSA(std::string_view line);

struct SentenceView;

// GSAData with views into the sentence's line instead of copies.
struct GSAView {
  std::string_view Talker;
  std::string_view SystemID;
  std::string_view Mode1;
  int Mode2 = 0;
  std::vector<std::string_view> SatIDs;
  double PDOP = 0;
  double HDOP = 0;
  double VDOP = 0;
};

// ParseGSA of a sentence SplitSentence has split: fills `out` (reusing its storage) with what
// ParseGSA gives for that line and returns ParseGSA's error after the split's. A sentence that
// did not split is "not a GSA sentence".
Error ReadGSA(const SentenceView& sentence, GSAView& out);

}  // namespace tervik::nmea
