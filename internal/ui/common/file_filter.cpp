/*
 * Builds the toolkit's filter string from filter descriptions. Each pattern is made case-blind by
 * putting every letter in brackets with both of its cases.
 */
#include "internal/ui/common/file_filter.h"

#include <cctype>

namespace korvex::ui {

std::string caseFreePattern(std::string_view pattern) {
  // "*.*" becomes "*" so that it also matches names without a dot.
  if (pattern == "*.*") return "*";
  std::string out;
  for (char c : pattern) {
    // The cast to unsigned char is needed because isalpha, tolower and toupper are undefined for
    // negative char values.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::string dialogFilterText(std::span<const FileFilter> filters) {
  std::string out;
  for (const FileFilter& f : filters) {
    if (!out.empty()) out += ";;";
    out += f.text + " (";
    std::string_view rest = f.pattern;
    bool first = true;
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      const std::string_view one = rest.substr(0, semi);
      // Empty pieces are skipped, such as those from "*.csv;;*.txt" or a trailing ';'.
      if (!one.empty()) {
        if (!first) out += ' ';
        out += caseFreePattern(one);
        first = false;
      }
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    }
    out += ')';
  }
  return out;
}

std::string defaultExtension(std::string_view pattern) {
  // A pattern that does not start with "*.", such as "*", has no extension.
  if (pattern.substr(0, 2) != "*." || pattern == "*.*") return "";
  return std::string(pattern.substr(2));
}

}  // namespace korvex::ui
