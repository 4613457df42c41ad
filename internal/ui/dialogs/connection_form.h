// The connection settings dialog without its widgets: what each box offers and shows at the
// start, and the settings read back from the boxes' texts on OK.
#pragma once

#include <string>
#include <vector>

#include "internal/source/connection_config.h"
#include "tervik/base/error.h"

namespace korvex::ui {

// A combo box's contents: its items, the one selected (-1 for none) and, for a box with an edit
// field, the text shown.
struct Choices {
  std::vector<std::string> items;
  int selected = -1;
  std::string text;
};

// `items` with the one equal to `value` selected. When none is: an editable box shows `value` as
// its text; a list gets `value` as an extra last item, selected.
Choices choicesFor(std::vector<std::string> items, const std::string& value, bool editable);

// The serial boxes for `current`: the port (editable, `ports` offered), baud (editable), data
// bits, stop bits and parity.
struct SerialChoices {
  Choices port, baud, dataBits, stopBits, parity;
};
SerialChoices serialChoices(const source::ConnectionConfig& current,
                            const std::vector<std::string>& ports);

// The texts in the dialog's fields when OK is pressed.
struct ConnectionTexts {
  std::string port{}, baud{}, dataBits{}, stopBits{}, parity{};  // serial
  std::string host{}, tcpPort{};                               // TCP
};

// The settings of `current`'s kind with the fields read in: port and host trimmed (a typed path is
// kept as typed), numbers that are not whole numbers in range as 0. The settings' own validation
// error, a sentence for the dialog, when they are not usable.
tervik::Result<source::ConnectionConfig> readConnection(const source::ConnectionConfig& current,
                                                        const ConnectionTexts& texts);

}  // namespace korvex::ui
