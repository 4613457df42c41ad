// Fuzz entry: the input as the INI configuration text and as a legacy JSON settings document.
// Whatever either accepts must come back unchanged through the INI writer and reader.
#pragma once

#include "fuzz/support.h"
#include "internal/config/app_config.h"
#include "internal/config/app_ini.h"
#include "internal/config/legacy_config.h"

namespace korvex::fuzz {

inline void roundTripINI(const korvex::config::AppConfig& c) {
  using namespace korvex::config;
  auto again = decodeAppINI(encodeAppINI(c));
  Require(again.has_value(), "the INI text of an accepted configuration is refused");
  AppConfig expected = c;
  expected.Correction.Password.clear();
  Require(*again == expected, "the INI text of an accepted configuration reads back differently");
}

inline void ConfigEntry(Bytes data, ErrorList errors = nullptr) {
  using namespace korvex::config;
  std::string_view text = AsText(data);
  if (auto ini = decodeAppINI(text); !ini) {
    Note(errors, ini.error());
  } else {
    Require(!ini->Validate(), "decodeAppINI returned an invalid configuration");
    roundTripINI(*ini);
  }
  if (auto legacy = decodeLegacyAppConfig(text); !legacy) {
    Note(errors, legacy.error());
  } else {
    Require(!legacy->Validate(), "decodeLegacyAppConfig returned an invalid configuration");
    roundTripINI(*legacy);
  }
}

}  // namespace korvex::fuzz
