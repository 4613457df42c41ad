// Friendly endings for messages about common failures, for the event log and the status line,
// where the raw error text would be too technical. Callers that want the error's own text log it
// separately.
#pragma once

#include <string>
#include <string_view>

#include "tervik/base/error.h"

namespace korvex::applog {

// `message` with an ending chosen by the first condition `err` (or anything it wraps) matches:
//   missing file or device (ErrNotExist)        message + ": file or device not found"
//   ErrPermission                               message + ": permission denied"
//   ErrExist                                    message + ": already exists"
//   tervik::ErrUnexpectedEOF                    message + ": unexpected end of input"
//   tervik::ErrEOF                              message + ": end of input"
//   tervik::ErrTimeout (I/O deadline)           message + ": timed out"
//   carries an OS error number (Errno)          "message (system error N)"
//   anything else, or no error                  message
std::string WithError(std::string_view message, const tervik::Error& err);

}  // namespace korvex::applog
