// NMEA 0183 sentences: splitting one line into its address (type) and fields, and the XOR
// checksum.
//
// Every parser here takes a single line with its terminator and surrounding white space already
// removed; a CR LF left on the line makes the checksum comparison fail. The typed parsers (GGA,
// GSA, GSV) build on ParseNMEA, or on SplitSentence where a consumer of every sentence of a
// stream cannot afford a string per field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tervik/base/error.h"

namespace tervik::nmea {

// A split sentence.
struct NMEASentence {
  // The whole input line; ParseNMEA sets it even when it fails.
  std::string Raw;
  // The address field without "$" (GPGGA, GNGSA, PUBX...), at least 3 characters.
  std::string Type;
  // The comma-separated fields after the address. A verified checksum is not part of the last.
  std::vector<std::string> Fields;
  // True only when parsing succeeded.
  bool Valid = false;
  // The text after the last "*" as written (possibly lower case) when a checksum is present;
  // empty otherwise. Also set when it did not match.
  std::string Checksum;
};

// A sentence and the error that stopped its parsing. On error the sentence is empty except for
// Raw, and for Checksum when the error is a checksum mismatch.
struct ParsedSentence {
  NMEASentence sentence;
  Error err;
};

// A sentence split in place: NMEASentence with views into the line instead of copies. Valid only
// while that line lives.
struct SentenceView {
  std::string_view Raw;
  std::string_view Type;
  std::vector<std::string_view> Fields;
  bool Valid = false;
  std::string_view Checksum;
};

// The XOR of all bytes of `data` as two upper-case hexadecimal digits.
std::string CalculateSentenceChecksum(std::string_view data);

// Splits a sentence. The checksum is verified (case-insensitively) only when the last "*" has at
// least two characters after it; otherwise the whole line is data and nothing is checked.
// Errors, checked in this order: "sentence too short" (under 6 bytes), "invalid start character"
// (no leading "$"), "checksum mismatch: got %s, expected %s", "not enough fields" (no comma in
// the data), "invalid sentence type" (address under 3 characters).
ParsedSentence ParseNMEA(std::string_view line);

// ParseNMEA without copies: fills `out` with what ParseNMEA(line) gives as views into `line` and
// returns ParseNMEA's error. The storage of out.Fields is reused, so a caller that keeps one
// SentenceView splits a stream without allocating.
Error SplitSentence(std::string_view line, SentenceView& out);

// ParseNMEA for lines that must carry a checksum: the last "*" must be followed by exactly two
// characters, otherwise the error is "missing checksum" (with an empty sentence).
ParsedSentence Checked(std::string_view line);

// The Type that ParseNMEA(line) would give, or nullopt exactly when ParseNMEA would fail. One
// pass over the line, no allocation; the result views `line`. For the stream splitter, which
// identifies every candidate sentence this way.
std::optional<std::string_view> SentenceType(std::string_view line);

// The Type that Checked(line) would give, or nullopt exactly when Checked would fail; like
// SentenceType, one pass and no allocation. For consumers that only count sentences by type.
std::optional<std::string_view> CheckedType(std::string_view line);

// CheckedType of the line that `sentence` was split from by SplitSentence, read from the split
// without scanning the line again.
std::optional<std::string_view> CheckedType(const SentenceView& sentence);

}  // namespace tervik::nmea
