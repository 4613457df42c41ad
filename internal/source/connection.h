// Opening a live connection: validates the settings, opens the serial port or dials the TCP
// relay, and starts a session on the link. Opening may block (a dial waits up to 10 s), so
// callers run it off the window thread.
#pragma once

#include <memory>

#include "internal/source/connection_config.h"
#include "internal/source/session.h"
#include "tervik/base/error.h"

namespace korvex::source {

// A running session on the link `config` describes; the session owns the link from then on.
// Errors: the validation messages, or the platform's open, dial or line-setting error unchanged.
// Nothing is left open on failure.
tervik::Result<std::unique_ptr<Session>> OpenConnection(const ConnectionConfig& config);

}  // namespace korvex::source
