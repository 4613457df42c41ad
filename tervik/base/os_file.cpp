/*
 * Moving a File hands the descriptor over and leaves -1 in the source. fail wraps Errno(err) with
 * "op path" context.
 */
#include "tervik/base/os_file.h"

#include <utility>

#include "tervik/base/os_error.h"

namespace tervik {

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Error File::fail(const char* op, int err) const {
  return Wrap(Errno(err), std::string(op) + " " + path_);
}

}  // namespace tervik
