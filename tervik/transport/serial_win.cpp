// Serial ports on Windows: "COM3" is opened as \\.\COM3 for overlapped I/O and exclusive use, the
// line settings go through the DCB (SetCommState), the modem lines through EscapeCommFunction.
// The port's own time-outs make a read return as soon as any byte is there; the read time-out
// itself is the overlapped stream's deadline, which Close cuts short.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

#include "tervik/base/windows_text.h"
#include "tervik/transport/errors.h"
#include "tervik/transport/overlapped_stream.h"
#include "tervik/transport/serial.h"

namespace tervik::transport::detail {
namespace {

Error lastError(const std::string& op) { return SysError(static_cast<int>(::GetLastError()), op); }

// Puts `mode` into `dcb`, which holds the port's current settings.
Error encodeMode(const Mode& mode, DCB& dcb) {
  if (mode.BaudRate <= 0) return Errorf("invalid baud rate {}", mode.BaudRate);
  if (mode.DataBits < 5 || mode.DataBits > 8) return Errorf("invalid data bits {}", mode.DataBits);
  BYTE parity = NOPARITY;
  switch (mode.Parity) {
    case Parity::None: parity = NOPARITY; break;
    case Parity::Odd: parity = ODDPARITY; break;
    case Parity::Even: parity = EVENPARITY; break;
    case Parity::Mark: parity = MARKPARITY; break;
    case Parity::Space: parity = SPACEPARITY; break;
  }
  BYTE stop = ONESTOPBIT;
  switch (mode.StopBits) {
    case StopBits::One: stop = ONESTOPBIT; break;
    case StopBits::OnePointFive: stop = ONE5STOPBITS; break;
    case StopBits::Two: stop = TWOSTOPBITS; break;
  }
  dcb.BaudRate = static_cast<DWORD>(mode.BaudRate);
  dcb.ByteSize = static_cast<BYTE>(mode.DataBits);
  dcb.Parity = parity;
  dcb.fParity = parity != NOPARITY;
  dcb.StopBits = stop;
  return {};
}

// Raw bytes both ways, no flow control, the modem lines as given and never driven by the
// driver's handshake.
void makeRaw(DCB& dcb, bool dtr, bool rts) {
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fRtsControl = rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
}

Error setMode(HANDLE h, const std::string& device, const Mode& mode, bool dtr, bool rts) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(h, &dcb)) return lastError("set mode " + device);
  if (Error err = encodeMode(mode, dcb)) return err;
  makeRaw(dcb, dtr, rts);
  if (!::SetCommState(h, &dcb)) return lastError("set mode " + device);
  return {};
}

Error setModemLine(HANDLE h, const std::string& device, DWORD function) {
  if (::EscapeCommFunction(h, function)) return {};
  // A port without modem lines (Wine's pseudo-terminals among them) refuses with one of these.
  const DWORD err = ::GetLastError();
  if (err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED ||
      err == ERROR_INVALID_PARAMETER) {
    return {};
  }
  return SysError(static_cast<int>(err), "set modem lines " + device);
}

class winSerial final : public SerialPort {
 public:
  explicit winSerial(std::unique_ptr<OverlappedStream> stream) : stream_(std::move(stream)) {}

  IOResult Read(std::span<std::uint8_t> buf) override {
    IOResult r = stream_->Read(buf, std::chrono::steady_clock::now() + timeout_.load());
    if (Is(r.err, ErrTimeout)) r.err = {};
    return r;
  }

  IOResult Write(std::span<const std::uint8_t> data) override {
    return stream_->Write(data, std::nullopt);
  }

  Error Close() override { return stream_->Close(); }

  Error SetMode(const Mode& mode) override {
    return stream_->Use(
        [&](HANDLE h) { return setMode(h, stream_->Name(), mode, dtr_.load(), rts_.load()); });
  }

  void SetReadTimeout(Duration timeout) override { timeout_.store(timeout); }

  Error SetDTR(bool on) override {
    return stream_->Use([&](HANDLE h) {
      Error err = setModemLine(h, stream_->Name(), on ? SETDTR : CLRDTR);
      if (!err) dtr_.store(on);
      return err;
    });
  }

  Error SetRTS(bool on) override {
    return stream_->Use([&](HANDLE h) {
      Error err = setModemLine(h, stream_->Name(), on ? SETRTS : CLRRTS);
      if (!err) rts_.store(on);
      return err;
    });
  }

 private:
  std::unique_ptr<OverlappedStream> stream_;
  std::atomic<Duration> timeout_{std::chrono::milliseconds(100)};
  // What SetMode must keep: a new DCB also says how the lines stand.
  std::atomic<bool> dtr_{false}, rts_{false};
};

// The steps of opening that can fail once the handle exists.
Error prepare(HANDLE h, const std::string& device, const Mode& mode) {
  if (Error err = setMode(h, device, mode, false, false)) return err;
  // Return at once with what is there, or with the first byte that comes; the stream's deadline
  // ends a wait long before this one would.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = 60'000;
  if (!::SetCommTimeouts(h, &timeouts)) return lastError("open " + device);
  if (Error err = setModemLine(h, device, CLRDTR)) return err;
  return setModemLine(h, device, CLRRTS);
}

// The device namespace path of a port: "COM10" and up can only be opened as \\.\COM10.
std::wstring devicePath(const std::string& device) {
  std::wstring path = windows::Widen(device);
  if (path.starts_with(L"\\\\")) return path;
  return L"\\\\.\\" + path;
}

}  // namespace

Result<std::unique_ptr<SerialPort>> openSerialDevice(const std::string& device, const Mode& mode) {
  // No sharing: another program writing to the same receiver would corrupt both streams.
  HANDLE h = ::CreateFileW(devicePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(lastError("open " + device));
  if (Error err = prepare(h, device, mode)) {
    ::CloseHandle(h);
    return Fail(err);
  }
  auto stream = OverlappedStream::New(h, HandleKind::Device, device);
  if (!stream) {
    ::CloseHandle(h);
    return Fail(stream.error());
  }
  return std::make_unique<winSerial>(std::move(*stream));
}

}  // namespace tervik::transport::detail
