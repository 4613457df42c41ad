// Byte-stream interfaces shared by links, files and decoders (Go's io.Reader / io.Writer shape).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tervik/base/error.h"

namespace tervik {

// What one Read or Write call did: bytes moved, and the error that stopped it, if any. Both may be
// set at once: bytes delivered together with an error are valid and must be used.
struct IOResult {
  std::size_t n = 0;
  Error err;
};

// A source of bytes. Read fills at most buf.size() bytes; returning zero bytes and no error means
// "nothing yet" (a read time-out), not the end of the stream, which is reported as ErrEOF.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual IOResult Read(std::span<std::uint8_t> buf) = 0;
};

// A sink of bytes. Write may accept fewer bytes than offered; callers that need all of them use
// WriteAll.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual IOResult Write(std::span<const std::uint8_t> data) = 0;
};

// A byte link to a device: serial port or TCP connection. Close is idempotent, may be called from
// any task, and wakes a Read or Write blocked on the link (which then fail).
class ReadWriteCloser : public Reader, public Writer {
 public:
  virtual Error Close() = 0;
};

}  // namespace tervik
