// The JSON text of every file the program writes (analysis exports and saved sessions, the
// verification report, the capture report): two-space indentation, <, > and & escaped inside
// strings, text that is not UTF-8 replaced by U+FFFD, and numbers in their shortest round-trip
// form, in plain decimal notation unless the magnitude is below 1e-6 or at least 1e21.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace korvex::json {

// The document followed by a line feed.
std::string Text(const nlohmann::ordered_json& value);

// One floating-point number as Text writes it ("0.1", "2", "1e-7", "1e+21").
std::string Number(double v);

}  // namespace korvex::json
