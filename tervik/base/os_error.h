// Operating-system error conditions as error values, so that callers can tell "not found",
// "permission denied" and "already exists" apart, and recover the OS error number, through any
// amount of wrapping ("open %s: %w").
//
// The error for an OS error number is one shared value per number that wraps the matching
// condition (ENOENT wraps ErrNotExist, ...), so tervik::Is answers both questions through the
// usual chain walk.
#pragma once

#include <optional>
#include <string>

#include "tervik/base/error.h"

namespace tervik {

extern const Error ErrNotExist;    // "file does not exist"
extern const Error ErrPermission;  // "permission denied"
extern const Error ErrExist;       // "file already exists"

// The error for OS error number `code` (errno here, a system error code on Windows): the same
// value for the same number, its text the system's description starting in lower case ("no such
// file or directory"). Codes meaning a missing file, denied access or an existing file wrap
// ErrNotExist, ErrPermission or ErrExist. The text does not depend on the C library's locale.
Error Errno(int code);

// The OS error number carried by `err` or anything it wraps; none when there is none.
std::optional<int> ErrnoOf(const Error& err);

namespace detail {

// The platform's half of Errno (os_error_posix.cpp, os_error_win.cpp): the system's description
// of `code` as it stands, and the condition sentinel it wraps (none for other codes).
std::string systemErrorText(int code);
Error systemErrorCondition(int code);

}  // namespace detail

}  // namespace tervik
