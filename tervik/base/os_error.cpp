#include "tervik/base/os_error.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tervik {

const Error ErrNotExist = Error::New("file does not exist");
const Error ErrPermission = Error::New("permission denied");
const Error ErrExist = Error::New("file already exists");

namespace {

// Errors are compared by identity, so each number gets one value for the life of the process.
// Few distinct numbers ever occur, so a short list serves both directions.
struct registry {
  std::mutex mu;
  std::vector<std::pair<int, Error>> errors;
};

registry& errnoRegistry() {
  static registry r;
  return r;
}

Error condition(int code) {
  const std::error_condition c = std::system_category().default_error_condition(code);
  if (c == std::errc::no_such_file_or_directory) return ErrNotExist;
  if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted) {
    return ErrPermission;
  }
  if (c == std::errc::file_exists || c == std::errc::directory_not_empty) return ErrExist;
  return {};
}

Error makeErrno(int code) {
  // strerrordesc_np is neither localised nor kept in a shared buffer, unlike strerror.
  const char* desc = ::strerrordesc_np(code);
  std::string text = desc != nullptr ? desc : "errno " + std::to_string(code);
  // Lower-case like the rest of the system's library errors, but leave acronyms ("RPC ...") alone.
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  const Error cause = condition(code);
  return cause ? Error::Wrapping(std::move(text), cause)
               : Error::New(std::move(text));
}

}  // namespace

Error Errno(int code) {
  registry& r = errnoRegistry();
  std::lock_guard lock(r.mu);
  for (const auto& [known, err] : r.errors) {
    if (known == code) return err;
  }
  return r.errors.emplace_back(code, makeErrno(code)).second;
}

std::optional<int> ErrnoOf(const Error& err) {
  registry& r = errnoRegistry();
  std::lock_guard lock(r.mu);
  for (Error e = err; e; e = e.Unwrap()) {
    for (const auto& [code, known] : r.errors) {
      if (known == e) return code;
    }
  }
  return std::nullopt;
}

}  // namespace tervik
