#include "tervik/corrsource/chunked_reader.h"

#include <algorithm>
#include <string>

#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"
#include "tervik/corrsource/config.h"

namespace tervik::corrsource {
namespace {

// Ends inside the chunk framing are always premature.
Error framingError(const Error& err) { return err == ErrEOF ? ErrUnexpectedEOF : err; }

}  // namespace

const Error ErrMalformedChunk = Error::New("malformed chunked encoding");

Error ChunkedReader::nextChunk() {
  std::string line;
  if (afterChunk_) {
    if (Error err = in_.ReadLine(line, kReadBufferBytes)) return framingError(err);
    if (line != "\r\n" && line != "\n") return ErrMalformedChunk;
    afterChunk_ = false;
    line.clear();
  }
  if (Error err = in_.ReadLine(line, kReadBufferBytes)) return framingError(err);
  std::string_view size = TrimSpace(line);
  size = size.substr(0, size.find(';'));  // chunk extensions are ignored
  size = TrimSpace(size);
  Result<std::uint64_t> n = ParseUint(size, 16, 64);
  if (size.empty() || size.starts_with('+') || !n) return ErrMalformedChunk;
  if (*n > 0) {
    remaining_ = *n;
    return {};
  }
  // The last chunk: skip the trailer up to its empty line, within the header limit.
  std::size_t budget = kMaxHeaderBytes;
  for (;;) {
    line.clear();
    if (Error err = in_.ReadLine(line, budget)) return framingError(err);
    if (line == "\r\n" || line == "\n") break;
    budget -= line.size();
  }
  done_ = true;
  return {};
}

IOResult ChunkedReader::Read(std::span<std::uint8_t> buf) {
  if (buf.empty()) return {};
  if (!done_ && remaining_ == 0) {
    if (Error err = nextChunk()) return {0, err};
  }
  if (done_) return {0, ErrEOF};
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), remaining_));
  IOResult r = in_.Read(buf.first(want));
  remaining_ -= r.n;
  if (remaining_ == 0 && r.n > 0) afterChunk_ = true;
  if (r.err == ErrEOF) r.err = ErrUnexpectedEOF;
  return r;
}

}  // namespace tervik::corrsource
