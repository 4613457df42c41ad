// Shared pieces of the fuzz entries: the error list an entry fills for the regression tests, the
// invariant check that stops a run, and small helpers for cutting an input into parts.
//
// Each entry (fuzz/*_entry.h) is the whole body of one fuzz target, written as an inline function
// of the input bytes, so the fuzzer and the regression test of every input it found run the same
// code. The fuzzers pass no error list; tests pass one and look for the errors they expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tervik/base/error.h"

namespace korvex::fuzz {

using Bytes = std::span<const std::uint8_t>;

// Where an entry reports the errors the code under test returned, in order; null when fuzzing.
using ErrorList = std::vector<std::string>*;

// Records `err` (when it is one) in `errors`.
inline void Note(ErrorList errors, const tervik::Error& err) {
  if (errors != nullptr && err) errors->push_back(err.Text());
}

// A broken invariant of the code under test: prints what broke and aborts, which the fuzzer
// reports as a crash with its input.
inline void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
  }
}

inline std::string_view AsText(Bytes data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

inline Bytes AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Takes the first byte as a selector (0 for an empty input) and leaves the rest.
inline std::uint8_t TakeByte(Bytes& data) {
  if (data.empty()) return 0;
  std::uint8_t b = data.front();
  data = data.subspan(1);
  return b;
}

// Piece lengths for feeding an input in chunks: a fixed pseudo-random sequence of 1 to 17 bytes,
// so a run is repeatable from its input alone.
class ChunkSizes {
 public:
  explicit ChunkSizes(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  std::size_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return 1 + (state_ >> 16) % 17;
  }

 private:
  std::uint32_t state_;
};

// Splits `text` at `sep`, keeping empty parts; at most `limit` parts (the last keeps the rest).
inline std::vector<std::string> Split(std::string_view text, char sep, std::size_t limit) {
  std::vector<std::string> parts;
  while (parts.size() + 1 < limit) {
    std::size_t at = text.find(sep);
    if (at == std::string_view::npos) break;
    parts.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.emplace_back(text);
  return parts;
}

}  // namespace korvex::fuzz
