// The configuration's INI text. One table, appINISections, describes the format; the writer and
// the reader both walk it, so the two cannot drift apart.
//
// The text: six sections ([app], [serial], [tcpcli], [plot], [ui], [correction]) in that order,
// "key=value" lines, text values in Go-style double quotes, an empty line after each section, line
// feeds only. Reading accepts what people write by hand: any case for section and key names,
// blanks around "=", bare text values, "#" and ";" comment lines, CRLF line ends and a UTF-8 BOM.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "internal/config/app_config.h"
#include "tervik/base/error.h"

namespace korvex::config {

// The INI text of `c`. The correction password is never part of it.
std::string encodeAppINI(const AppConfig& c);

// The defaults with the settings of `text` over them, validated. Failures:
//   "configuration must use UTF-8", "line %d: too long" (over 64 KiB),
//   "line %d: unknown or duplicate section", "line %d: invalid, unknown or duplicate setting",
//   "line %d: invalid value for %s" (the lower-cased key), "configuration contains no settings",
//   or the validation error.
tervik::Result<AppConfig> decodeAppINI(std::string_view text);

namespace detail {

// A reference to one field of a configuration record.
using FieldRef = std::variant<bool*, int*, double*, std::string*, std::array<bool, 3>*>;

struct Setting {
  std::string_view key;
  FieldRef (*field)(AppConfig&);
};

struct Section {
  std::string_view name;
  std::span<const Setting> settings;
};

// The format: sections and keys in file order.
std::span<const Section> appINISections();

}  // namespace detail

}  // namespace korvex::config
