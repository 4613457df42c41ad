// The serial ports of this machine, as offered to the user when choosing a connection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tervik/base/error.h"

namespace tervik::transport {

// The system's serial port names in the enumeration's order ("/dev/ttyUSB0" on Linux). Where
// ports are COM names, only names starting with "COM" in any case are kept. The enumeration's
// own error is returned as it stands.
Result<std::vector<std::string>> ListPorts();

namespace detail {

// Whether `name` is a COM port name: its upper-case form starts with "COM" ("com10" is one,
// "/dev/ttyS0" is not).
bool isCOMPortName(std::string_view name);

}  // namespace detail
}  // namespace tervik::transport
