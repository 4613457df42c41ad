/*
 * Checks the options, opens the device through the platform's code, then sets the read time-out,
 * DTR and RTS in that order. A failure after opening closes the port and returns that failure.
 */
#include "tervik/transport/serial.h"

#include <chrono>

namespace tervik::transport {

Result<std::unique_ptr<SerialPort>> OpenSerial(const SerialOptions& options) {
  if (options.Device.empty() || options.BaudRate <= 0) {
    return Fail(Error::New("device and positive baud rate required"));
  }
  Result<std::unique_ptr<SerialPort>> port =
      detail::openSerialDevice(options.Device, Mode{.BaudRate = options.BaudRate});
  if (!port) return port;
  // A zero or negative time-out, such as 0 s or -5 ms, becomes 100 ms.
  const Duration timeout = options.ReadTimeout > Duration::zero()
                               ? options.ReadTimeout
                               : std::chrono::milliseconds(100);
  (*port)->SetReadTimeout(timeout);
  Error err = (*port)->SetDTR(options.DTR);
  if (!err) err = (*port)->SetRTS(options.RTS);
  if (err) {
    (void)(*port)->Close();  // the modem-line error is the one to report
    return Fail(err);
  }
  return port;
}

}  // namespace tervik::transport
