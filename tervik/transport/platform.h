// The few facts about the platform that decide behaviour in otherwise portable code. Logic reads
// these constants, never the preprocessor.
#pragma once

#include <string_view>

namespace tervik::transport {

#if defined(_WIN32)
// Serial ports are named COM1, COM2, ..., and the system's port list holds other devices too.
inline constexpr bool kCOMPortNames = true;
// A port's simple name is opened as it stands ("COM7").
inline constexpr std::string_view kSerialDeviceDir = "";
// The port offered when nothing is configured: the one every PC with a serial port has.
inline constexpr std::string_view kDefaultSerialPort = "COM1";
#else
// Serial ports are device paths, and the system's port list holds only serial ports.
inline constexpr bool kCOMPortNames = false;
// Where a port's simple name lives ("ttyUSB0" is opened as "/dev/ttyUSB0").
inline constexpr std::string_view kSerialDeviceDir = "/dev/";
// The port offered when nothing is configured: the first USB serial adapter.
inline constexpr std::string_view kDefaultSerialPort = "/dev/ttyUSB0";
#endif

}  // namespace tervik::transport
