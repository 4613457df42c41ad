/*
 * Holds the connection dialog's logic without widgets. choicesFor and serialChoices decide what
 * each combo box lists and shows at the start for the current settings. readConnection turns the
 * boxes' texts back into settings of the same kind and lets the settings validate themselves.
 */
#include "internal/ui/dialogs/connection_form.h"

#include <algorithm>
#include <limits>

#include "internal/ui/dialogs/number_field.h"
#include "tervik/base/strings.h"

namespace korvex::ui {

// Examples: data bits {"5","6","7","8"} with value "9", not editable, get "9" appended and
// selected at index 4. An editable baud list with 250000 keeps no selection (-1) and shows
// "250000" as its text.
Choices choicesFor(std::vector<std::string> items, const std::string& value, bool editable) {
  Choices c;
  c.items = std::move(items);
  auto at = std::find(c.items.begin(), c.items.end(), value);
  if (at != c.items.end()) {
    c.selected = static_cast<int>(at - c.items.begin());
    c.text = value;
  } else if (editable) {
    c.text = value;
  } else {
    c.items.push_back(value);
    c.selected = static_cast<int>(c.items.size()) - 1;
    c.text = value;
  }
  return c;
}

SerialChoices serialChoices(const source::ConnectionConfig& current,
                            const std::vector<std::string>& ports) {
  std::vector<std::string> parities;
  // The parity words are listed in the order that source::parityModes yields them.
  for (const auto& [word, mode] : source::parityModes) parities.emplace_back(word);
  return {
      choicesFor(ports, current.Port, true),
      choicesFor({"4800", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"},
                 std::to_string(current.Baud), true),
      choicesFor({"5", "6", "7", "8"}, std::to_string(current.DataBits), false),
      choicesFor({"1", "1.5", "2"}, current.StopBits, false),
      choicesFor(std::move(parities), current.Parity, false),
  };
}

tervik::Result<source::ConnectionConfig> readConnection(const source::ConnectionConfig& current,
                                                        const ConnectionTexts& texts) {
  // Starting from a copy of `current` leaves the other kind's fields and every unread field
  // unchanged.
  source::ConnectionConfig c = current;
  constexpr int kMax = std::numeric_limits<int>::max();
  if (c.Kind == "tcpcli") {
    c.Host = std::string(tervik::TrimSpace(texts.host));
    // A TCP port outside 1–65535 or not a number becomes 0. Baud and data bits accept any positive
    // int.
    c.TCPPort = fieldValue(texts.tcpPort, 1, 65535);
  } else {
    c.Port = std::string(tervik::TrimSpace(texts.port));
    c.Baud = fieldValue(texts.baud, 1, kMax);
    c.DataBits = fieldValue(texts.dataBits, 1, kMax);
    // Stop bits and parity come from fixed, non-editable lists, so they are taken as they are and
    // left to Validate.
    c.StopBits = texts.stopBits;
    c.Parity = texts.parity;
  }
  if (tervik::Error err = c.Validate()) return std::unexpected(err);
  return c;
}

}  // namespace korvex::ui
