#include "tervik/protocol/nmea/sentence.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tervik::nmea {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

enum class scanError : std::uint8_t {
  none,
  tooShort,
  badStart,
  checksumMismatch,
  notEnoughFields,
  badType,
};

// What one pass over a line finds; ParseNMEA and SentenceType both decide from it, so they
// cannot disagree.
struct lineScan {
  scanError error = scanError::none;
  // Everything before the verified "*", or the whole line when no checksum was checked.
  std::string_view data;
  // The text after the last "*" when at least two characters follow it.
  std::string_view checksum;
  // XOR of the bytes between "$" and the last "*".
  std::uint8_t computed = 0;
  // The address without "$".
  std::string_view type;
};

std::string hexByte(std::uint8_t x) { return {kHexDigits[x >> 4], kHexDigits[x & 0xF]}; }

bool checksumMatches(std::string_view got, std::uint8_t want) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  return got.size() == 2 && upper(got[0]) == kHexDigits[want >> 4] &&
         upper(got[1]) == kHexDigits[want & 0xF];
}

// XOR of all bytes, eight at a time: every candidate sentence of a stream goes through here.
std::uint8_t xorOf(std::string_view s) {
  std::uint64_t wide = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    wide ^= word;
  }
  std::uint8_t x = 0;
  for (; i < s.size(); ++i) x ^= static_cast<std::uint8_t>(s[i]);
  for (int shift = 0; shift < 64; shift += 8) x ^= static_cast<std::uint8_t>(wide >> shift);
  return x;
}

lineScan scanLine(std::string_view line) {
  lineScan s;
  if (line.size() < 6) {
    s.error = scanError::tooShort;
    return s;
  }
  if (line[0] != '$') {
    s.error = scanError::badStart;
    return s;
  }
  s.data = line;
  const std::size_t lastStar = line.rfind('*');
  if (lastStar != std::string_view::npos && line.size() - lastStar - 1 >= 2) {
    s.checksum = line.substr(lastStar + 1);
    s.computed = xorOf(line.substr(1, lastStar - 1));
    if (!checksumMatches(s.checksum, s.computed)) {
      s.error = scanError::checksumMismatch;
      return s;
    }
    s.data = line.substr(0, lastStar);
  }
  const std::size_t firstComma = s.data.find(',');
  if (firstComma == std::string_view::npos) {
    s.error = scanError::notEnoughFields;
    return s;
  }
  s.type = s.data.substr(1, firstComma - 1);
  if (s.type.size() < 3) {
    s.error = scanError::badType;
    return s;
  }
  return s;
}

}  // namespace

std::string CalculateSentenceChecksum(std::string_view data) {
  std::uint8_t x = 0;
  for (char c : data) x ^= static_cast<std::uint8_t>(c);
  return hexByte(x);
}

Error SplitSentence(std::string_view line, SentenceView& out) {
  out.Raw = line;
  out.Type = {};
  out.Fields.clear();
  out.Valid = false;
  out.Checksum = {};
  const lineScan s = scanLine(line);
  switch (s.error) {
    case scanError::none:
      break;
    case scanError::tooShort:
      return Error::New("sentence too short");
    case scanError::badStart:
      return Error::New("invalid start character");
    case scanError::checksumMismatch:
      out.Checksum = s.checksum;
      return Errorf("checksum mismatch: got {}, expected {}", s.checksum, hexByte(s.computed));
    case scanError::notEnoughFields:
      return Error::New("not enough fields");
    case scanError::badType:
      return Error::New("invalid sentence type");
  }
  out.Type = s.type;
  out.Checksum = s.checksum;
  // Fields are a few bytes long: a plain loop beats a memchr call per field.
  const char* const end = s.data.data() + s.data.size();
  const char* start = s.data.data() + s.type.size() + 2;
  for (const char* p = start;; ++p) {
    if (p == end || *p == ',') {
      out.Fields.emplace_back(start, static_cast<std::size_t>(p - start));
      if (p == end) break;
      start = p + 1;
    }
  }
  out.Valid = true;
  return {};
}

ParsedSentence ParseNMEA(std::string_view line) {
  SentenceView v;
  // One allocation for the views, one for the copies.
  v.Fields.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')));
  ParsedSentence out;
  out.err = SplitSentence(line, v);
  NMEASentence& n = out.sentence;
  n.Raw = v.Raw;
  n.Type = v.Type;
  n.Fields.assign(v.Fields.begin(), v.Fields.end());
  n.Valid = v.Valid;
  n.Checksum = v.Checksum;
  return out;
}

namespace {

// The checksum field Checked insists on: the last "*" followed by exactly two characters.
bool hasChecksumField(std::string_view line) {
  const std::size_t star = line.rfind('*');
  return star != std::string_view::npos && line.size() - star == 3;
}

}  // namespace

ParsedSentence Checked(std::string_view line) {
  if (!hasChecksumField(line)) return {NMEASentence{}, Error::New("missing checksum")};
  return ParseNMEA(line);
}

std::optional<std::string_view> CheckedType(std::string_view line) {
  if (!hasChecksumField(line)) return std::nullopt;
  return SentenceType(line);
}

std::optional<std::string_view> CheckedType(const SentenceView& sentence) {
  if (!sentence.Valid || !hasChecksumField(sentence.Raw)) return std::nullopt;
  return sentence.Type;
}

std::optional<std::string_view> SentenceType(std::string_view line) {
  const lineScan s = scanLine(line);
  if (s.error != scanError::none) return std::nullopt;
  return s.type;
}

}  // namespace tervik::nmea
