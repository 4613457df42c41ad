// HTTP/1.1 chunked transfer coding, decoded as the bytes arrive. A chunk's announced size only
// counts down what may be read; it never decides how much memory is taken, so a caster announcing
// a huge chunk costs nothing until it actually sends the bytes.
#pragma once

#include <cstdint>
#include <span>

#include "tervik/base/error.h"
#include "tervik/base/io.h"
#include "tervik/corrsource/buffered_reader.h"

namespace tervik::corrsource {

// A malformed size line or a chunk not followed by its line end.
extern const Error ErrMalformedChunk;  // "malformed chunked encoding"

class ChunkedReader final : public Reader {
 public:
  explicit ChunkedReader(BufferedReader& in) : in_(in) {}

  // The chunk data; ErrEOF after the last chunk and its trailer, ErrUnexpectedEOF when the
  // connection ends before that, ErrMalformedChunk on broken framing.
  IOResult Read(std::span<std::uint8_t> buf) override;

 private:
  // Reads up to the next chunk's data (or the end); sets remaining_ or done_.
  Error nextChunk();

  BufferedReader& in_;
  std::uint64_t remaining_ = 0;  // data bytes left in the current chunk
  bool afterChunk_ = false;      // a chunk's data ended and its CR LF is still due
  bool done_ = false;
};

}  // namespace tervik::corrsource
