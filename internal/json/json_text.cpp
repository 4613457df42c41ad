#include "internal/json/json_text.h"

#include <cmath>
#include <string_view>

#include "tervik/base/strconv.h"

namespace korvex::json {
namespace {

// The shortest round-trip digits of a finite, non-zero |v| and the position of the decimal point
// relative to them (value = 0.digits x 10^point).
void shortestDigits(double v, std::string& digits, int& point) {
  std::string text = tervik::FormatFloat(std::abs(v));
  std::size_t e = text.find('e');
  std::string_view mantissa = std::string_view(text).substr(0, e);
  int exponent = e == std::string::npos ? 0 : *tervik::Atoi(std::string_view(text).substr(e + 1));
  std::size_t dot = mantissa.find('.');
  digits.assign(mantissa.substr(0, dot));
  if (dot != std::string_view::npos) digits.append(mantissa.substr(dot + 1));
  point = static_cast<int>(dot == std::string_view::npos ? mantissa.size() : dot) + exponent;
  std::size_t lead = digits.find_first_not_of('0');
  point -= static_cast<int>(lead);
  digits.erase(0, lead);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

bool isFloatToken(std::string_view token) {
  return token.find_first_of(".eE") != std::string_view::npos;
}

}  // namespace

std::string Number(double v) {
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  std::string digits;
  int point = 0;
  shortestDigits(v, digits, point);
  std::string out = v < 0 ? "-" : "";
  const double magnitude = std::abs(v);
  if (magnitude < 1e-6 || magnitude >= 1e21) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    int exponent = point - 1;
    out += exponent < 0 ? "e-" : "e+";
    std::string e = std::to_string(std::abs(exponent));
    // Two exponent digits for positive exponents, as few as needed for negative ones.
    if (exponent >= 0 && e.size() < 2) e = "0" + e;
    return out + e;
  }
  const int n = static_cast<int>(digits.size());
  if (point <= 0) return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  if (point >= n) return out + digits + std::string(static_cast<std::size_t>(point - n), '0');
  return out + digits.substr(0, static_cast<std::size_t>(point)) + "." +
         digits.substr(static_cast<std::size_t>(point));
}

std::string Text(const nlohmann::ordered_json& value) {
  // Text that is not UTF-8 becomes U+FFFD rather than an exception.
  const std::string dumped = value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size() + 1);
  bool inString = false;
  for (std::size_t i = 0; i < dumped.size(); ++i) {
    const char c = dumped[i];
    if (inString) {
      if (c == '\\') {
        out += c;
        out += dumped[++i];
      } else if (c == '"') {
        inString = false;
        out += c;
      } else if (c == '<') {
        out += "\\u003c";
      } else if (c == '>') {
        out += "\\u003e";
      } else if (c == '&') {
        out += "\\u0026";
      } else {
        out += c;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      out += c;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = dumped.find_first_of(",\n ]}", i);
      if (end == std::string::npos) end = dumped.size();
      std::string_view token = std::string_view(dumped).substr(i, end - i);
      auto parsed = tervik::ParseFloat(token);
      out += isFloatToken(token) && parsed ? Number(*parsed) : std::string(token);
      i = end - 1;
      continue;
    }
    out += c;
  }
  out += '\n';
  return out;
}

}  // namespace korvex::json
