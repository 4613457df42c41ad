// A 4096-byte read buffer over a connection, for reading an answer line by line with a bound on
// every line and then handing over the rest of the stream unparsed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tervik/base/error.h"
#include "tervik/base/io.h"
#include "tervik/corrsource/config.h"

namespace tervik::corrsource {

// ReadLine found no line feed within its limit.
extern const Error ErrLineTooLong;  // "line too long"

class BufferedReader final : public Reader {
 public:
  explicit BufferedReader(Reader& source) : source_(source) {}

  // Appends the next line, line feed included, to `line`. Fails with ErrLineTooLong when more
  // than `limit` bytes come without a line feed (nothing beyond the limit is stored), with
  // ErrUnexpectedEOF when the stream ends inside a line (ErrEOF before any byte), with
  // ErrNoProgress after kMaxEmptyReads reads in a row that brought nothing, or with the source's
  // error.
  Error ReadLine(std::string& line, std::size_t limit);

  // Buffered bytes first; once the buffer is empty, one read of the source.
  IOResult Read(std::span<std::uint8_t> buf) override;

 private:
  // Refills the empty buffer with one read of the source.
  Error fill();

  Reader& source_;
  std::array<std::uint8_t, kReadBufferBytes> buf_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace tervik::corrsource
