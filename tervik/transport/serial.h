// Serial ports as device links: opening a port by name, its line settings (baud rate, data bits,
// parity, stop bits), the DTR/RTS modem lines and the read time-out that turns a silent line
// into empty reads.
//
// The settings are applied through the platform's own serial interface (termios on POSIX), so any
// baud rate the driver accepts can be used; a setting the platform cannot express fails with a
// clear error instead of being approximated.
#pragma once

#include <memory>
#include <string>

#include "tervik/base/duration.h"
#include "tervik/base/error.h"
#include "tervik/base/io.h"

namespace tervik::transport {

enum class Parity { None, Odd, Even, Mark, Space };

enum class StopBits { One, OnePointFive, Two };

// Line settings of a serial port.
struct Mode {
  int BaudRate = 0;  // bits per second, positive
  int DataBits = 8;  // 5 to 8
  transport::Parity Parity = transport::Parity::None;
  transport::StopBits StopBits = transport::StopBits::One;
};

// Arguments of OpenSerial.
struct SerialOptions {
  std::string Device{};    // the port's name: a device path on POSIX ("/dev/ttyUSB0")
  int BaudRate = 0;        // initial baud rate, positive
  bool DTR = false;        // DTR line state after opening
  bool RTS = false;        // RTS line state after opening
  Duration ReadTimeout{};  // longest wait of one Read; not positive: 100 ms
};

// An open serial port. Read waits at most the read time-out and then returns zero bytes and no
// error; a port that has gone away (unplugged, far end of a pseudo-terminal closed) fails the
// read with an error or ErrEOF. Every call is safe while another task reads; Close wakes a
// blocked Read or Write, which then fail with ErrClosed.
class SerialPort : public ReadWriteCloser {
 public:
  // Applies all line settings at once. Fails, leaving the port as it was, with "invalid ..."
  // for values out of range or with the platform's reason (for example one and a half stop bits
  // where the platform has none).
  virtual Error SetMode(const Mode& mode) = 0;

  // The longest wait of one Read from now on; must be positive.
  virtual void SetReadTimeout(Duration timeout) = 0;

  // Drive the modem control lines. A port without modem lines (a pseudo-terminal) accepts and
  // ignores them.
  virtual Error SetDTR(bool on) = 0;
  virtual Error SetRTS(bool on) = 0;
};

// Opens `options.Device` with options.BaudRate, 8 data bits, no parity and one stop bit, raw (no
// echo or line editing), for exclusive use; then sets the read time-out and DTR, then RTS, as
// given. Errors: "device and positive baud rate required" before anything is opened; otherwise the
// platform's, such as "open /dev/ttyUSB9: no such file or directory". A port that fails after
// opening is closed again.
Result<std::unique_ptr<SerialPort>> OpenSerial(const SerialOptions& options);

namespace detail {

// The platform's part of OpenSerial: opens `device` with the given line settings and DTR/RTS
// both off.
Result<std::unique_ptr<SerialPort>> openSerialDevice(const std::string& device, const Mode& mode);

}  // namespace detail
}  // namespace tervik::transport
