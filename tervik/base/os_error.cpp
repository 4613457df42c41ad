#include "tervik/base/os_error.h"

#include <cctype>
#include <mutex>
#include <string>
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

Error makeErrno(int code) {
  std::string text = detail::systemErrorText(code);
  // Lower-case like the rest of the system's library errors, but leave acronyms ("RPC ...") alone.
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  const Error cause = detail::systemErrorCondition(code);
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
