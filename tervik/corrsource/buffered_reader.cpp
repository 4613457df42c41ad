#include "tervik/corrsource/buffered_reader.h"

#include <algorithm>
#include <cstring>

namespace tervik::corrsource {

const Error ErrLineTooLong = Error::New("line too long");

Error BufferedReader::fill() {
  for (int empty = 0; empty < kMaxEmptyReads; ++empty) {
    IOResult r = source_.Read(buf_);
    begin_ = 0;
    end_ = r.n;
    if (r.n > 0) return {};  // an error with the bytes shows again on the next read
    if (r.err) return r.err;
  }
  return ErrNoProgress;
}

Error BufferedReader::ReadLine(std::string& line, std::size_t limit) {
  const std::size_t start = line.size();
  for (;;) {
    if (begin_ == end_) {
      if (Error err = fill()) {
        if (err == ErrEOF && line.size() > start) return ErrUnexpectedEOF;
        return err;
      }
    }
    const auto* first = buf_.data() + begin_;
    const auto* last = buf_.data() + end_;
    const auto* lf = std::find(first, last, std::uint8_t{'\n'});
    const std::size_t take = static_cast<std::size_t>(lf - first) + (lf == last ? 0 : 1);
    if (line.size() - start + take > limit) return ErrLineTooLong;
    line.append(reinterpret_cast<const char*>(first), take);
    begin_ += take;
    if (lf != last) return {};
  }
}

IOResult BufferedReader::Read(std::span<std::uint8_t> buf) {
  if (buf.empty()) return {};
  if (begin_ == end_) return source_.Read(buf);
  const std::size_t n = std::min(buf.size(), end_ - begin_);
  std::memcpy(buf.data(), buf_.data() + begin_, n);
  begin_ += n;
  return {n, {}};
}

}  // namespace tervik::corrsource
