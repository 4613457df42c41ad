// Fuzz entry: one line through every NMEA parser, with the one-pass type checks held against the
// full parsers they stand for.
#pragma once

#include "fuzz/support.h"
#include "tervik/protocol/nmea/gga.h"
#include "tervik/protocol/nmea/gsa.h"
#include "tervik/protocol/nmea/gsv.h"
#include "tervik/protocol/nmea/sentence.h"

namespace korvex::fuzz {

inline void NMEAEntry(Bytes data, ErrorList errors = nullptr) {
  using namespace tervik::nmea;
  std::string_view line = AsText(data);

  ParsedSentence parsed = ParseNMEA(line);
  Note(errors, parsed.err);
  std::optional<std::string_view> type = SentenceType(line);
  Require(type.has_value() == !parsed.err, "SentenceType disagrees with ParseNMEA");
  if (type) Require(*type == parsed.sentence.Type, "SentenceType differs from ParseNMEA's type");
  Require(parsed.sentence.Raw == line, "ParseNMEA did not keep the raw line");

  ParsedSentence checked = Checked(line);
  Note(errors, checked.err);
  std::optional<std::string_view> checkedType = CheckedType(line);
  Require(checkedType.has_value() == !checked.err, "CheckedType disagrees with Checked");
  if (checkedType) Require(*checkedType == checked.sentence.Type, "CheckedType differs from Checked's type");

  (void)CalculateSentenceChecksum(line);
  if (auto gga = ParseGGA(line); !gga) Note(errors, gga.error());
  if (auto position = Position(line); !position) {
    Note(errors, position.error());
  } else {
    Require(position->Latitude >= -90 && position->Latitude <= 90, "Position accepted a latitude out of range");
    Require(position->Longitude >= -180 && position->Longitude <= 180,
            "Position accepted a longitude out of range");
  }
  if (auto gsa = ParseGSA(line); !gsa) Note(errors, gsa.error());
  if (auto gsv = ParseGSV(line); !gsv) Note(errors, gsv.error());
}

}  // namespace korvex::fuzz
