/*
 * Splits a file into lines through a fixed 64 KiB buffer. Scan returns a line from the unread
 * bytes when one ends there; otherwise it moves the unread bytes to the front and reads more.
 * Errors stick, so once one is set every Scan returns false.
 */
#include "internal/ppk/line_reader.h"

#include <algorithm>
#include <cstring>

namespace korvex::ppk {

tervik::Result<lineReader> lineReader::Open(const tervik::Context& ctx, const std::string& path) {
  auto file = tervik::File::OpenForReading(path);
  if (!file) return tervik::Fail(file.error());
  return lineReader(ctx, std::move(*file));
}

bool lineReader::Scan() {
  if (err_) return false;
  for (;;) {
    const char* begin = buf_.data() + start_;
    const char* nl = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
    // At the end of the file, any bytes left without a line feed form the last line.
    if (nl != nullptr || (eof_ && start_ < end_)) {
      const char* stop = nl != nullptr ? nl : buf_.data() + end_;
      line_ = std::string_view(begin, static_cast<std::size_t>(stop - begin));
      if (line_.ends_with('\r')) line_.remove_suffix(1);
      start_ = nl != nullptr ? static_cast<std::size_t>(nl - buf_.data()) + 1 : end_;
      return true;
    }
    if (eof_) return false;
    // A full buffer that holds no line feed means the line is longer than the limit.
    if (start_ == 0 && end_ == buf_.size()) {
      err_ = tervik::Error::New("line longer than 64 KiB in " + file_.Path());
      return false;
    }
    // Compacting moves the bytes under the previous line_, which is why a line stays valid only
    // until the next Scan.
    if (start_ > 0) {
      std::copy(buf_.begin() + static_cast<std::ptrdiff_t>(start_),
                buf_.begin() + static_cast<std::ptrdiff_t>(end_), buf_.begin());
      end_ -= start_;
      start_ = 0;
    }
    if ((err_ = ctx_.Err())) return false;
    auto got =
        file_.Read({reinterpret_cast<std::uint8_t*>(buf_.data()) + end_, buf_.size() - end_});
    end_ += got.n;
    if (got.err == tervik::ErrEOF) {
      eof_ = true;
    } else if (got.err) {
      err_ = got.err;
      return false;
    }
  }
}

}  // namespace korvex::ppk
