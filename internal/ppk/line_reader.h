// Reading RINEX, solution and converter output files line by line, for the PPK checks that must
// stream files of any size: one 64 KiB buffer, the context checked before every read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/os_file.h"

namespace korvex::ppk {

// The longest line, its line feed included, that a lineReader accepts.
inline constexpr std::size_t kMaxLine = 64 * 1024;

class lineReader {
 public:
  // Opens `path` for reading ("open <path>: <reason>").
  static tervik::Result<lineReader> Open(const tervik::Context& ctx, const std::string& path);

  // Moves to the next line; false at the end of the file or on an error (see Err).
  bool Scan();
  // The current line without its line feed and a carriage return before it; valid until the
  // next Scan.
  std::string_view Line() const { return line_; }
  // Why Scan returned false: no error at the end of the file; otherwise ctx.Err(), the read
  // error or "line longer than 64 KiB in <path>".
  const tervik::Error& Err() const { return err_; }

 private:
  lineReader(tervik::Context ctx, tervik::File file)
      : ctx_(std::move(ctx)), file_(std::move(file)), buf_(kMaxLine) {}

  tervik::Context ctx_;
  tervik::File file_;
  std::vector<char> buf_;
  std::size_t start_ = 0, end_ = 0;  // unread bytes
  bool eof_ = false;
  std::string_view line_;
  tervik::Error err_;
};

}  // namespace korvex::ppk
