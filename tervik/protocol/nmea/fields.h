// Field readers shared by the typed sentence parsers. Internal to the NMEA codec.
#pragma once

#include <string_view>

#include "tervik/base/error.h"
#include "tervik/base/strconv.h"
#include "tervik/protocol/nmea/sentence.h"

namespace tervik::nmea::detail {

// Whether a sentence type is of the given kind for any talker (GNGGA, GPGGA -> "GGA").
inline bool typeIs(std::string_view type, std::string_view kind) {
  return type.size() >= kind.size() && type.substr(type.size() - kind.size()) == kind;
}

// The type with its sentence kind removed: the talker.
inline std::string_view talkerOf(std::string_view type, std::string_view kind) {
  return type.substr(0, type.size() - kind.size());
}

// The number in `field`, or 0 when the field is empty or not a number.
inline double floatField(std::string_view field) {
  if (field.empty()) return 0;
  auto v = ParseFloat(field);
  return v ? *v : 0;
}

// The decimal integer in `field`, or 0 when the field is empty or not an integer.
inline int intField(std::string_view field) {
  // Empty fields are common; skip building the error that parsing them would give.
  if (field.empty()) return 0;
  auto v = Atoi(field);
  return v ? *v : 0;
}

// A typed reader applied to a whole line: the split's error first, then the reader's. The view
// returned points into `line`, not into the split, so it outlives this call.
template <typename View>
Result<View> readLine(std::string_view line, Error (*read)(const SentenceView&, View&)) {
  SentenceView s;
  if (Error err = SplitSentence(line, s)) return Fail(err);
  View v;
  if (Error err = read(s, v)) return Fail(err);
  return v;
}

}  // namespace tervik::nmea::detail
