// The messages PPK work shows the user as they stand: a diagnostic is an error whose text is
// written verbatim to the event log, wherever it sits in a chain of wrapped errors. Other errors
// are shown behind the failing job's own label.
#pragma once

#include <optional>
#include <string>

#include "tervik/base/error.h"

namespace korvex::ppk {

// A diagnostic with the text `text`.
tervik::Error ppkDiagnostic(std::string text);

// The text of the first diagnostic in `err`'s chain, if there is one.
std::optional<std::string> ppkDiagnosticText(const tervik::Error& err);

}  // namespace korvex::ppk
