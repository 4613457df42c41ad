// JSON text as the analysis files are written: two-space indentation, <, > and & escaped inside
// strings, and numbers in their shortest round-trip form, in plain decimal notation unless the
// magnitude is below 1e-6 or at least 1e21.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace korvex::analysis::detail {

// The document followed by a line feed.
std::string jsonText(const nlohmann::ordered_json& value);

// One floating-point number as jsonText writes it ("0.1", "2", "1e-7", "1e+21").
std::string jsonNumber(double v);

}  // namespace korvex::analysis::detail
