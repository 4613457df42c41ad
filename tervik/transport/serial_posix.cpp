// Serial ports on Linux through termios2, which carries the baud rate as a number (BOTHER)
// rather than as one of the fixed B-constants, so rates like 123456 or 4000000 reach the driver.
// <asm/termbits.h> and <termios.h> cannot be included together, so this file does without the
// C library's termios wrappers.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "tervik/transport/errors.h"
#include "tervik/transport/fd_stream.h"
#include "tervik/transport/serial.h"

namespace tervik::transport::detail {
namespace {

// Puts `mode` into `t`, which holds the port's current settings.
Error encodeMode(const Mode& mode, termios2& t) {
  if (mode.BaudRate <= 0) return Errorf("invalid baud rate {}", mode.BaudRate);
  tcflag_t size = 0;
  switch (mode.DataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return Errorf("invalid data bits {}", mode.DataBits);
  }
  tcflag_t parity = 0;
  switch (mode.Parity) {
    case Parity::None: break;
    case Parity::Odd: parity = PARENB | PARODD; break;
    case Parity::Even: parity = PARENB; break;
    case Parity::Mark: parity = PARENB | PARODD | CMSPAR; break;
    case Parity::Space: parity = PARENB | CMSPAR; break;
  }
  tcflag_t stop = 0;
  switch (mode.StopBits) {
    case StopBits::One: break;
    case StopBits::Two: stop = CSTOPB; break;
    case StopBits::OnePointFive:
      // CSTOPB means two stop bits to the driver; some UARTs turn that into 1.5 with five data
      // bits, but nothing lets us ask for it.
      return Error::New("1.5 stop bits are not supported on this platform");
  }
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | size | parity | stop;
  t.c_ispeed = t.c_ospeed = static_cast<speed_t>(mode.BaudRate);
  // With parity on, a byte that fails the check arrives as 0 instead of as itself.
  if (parity != 0) {
    t.c_iflag |= INPCK;
  } else {
    t.c_iflag &= ~INPCK;
  }
  return {};
}

// Raw bytes both ways, no flow control, receiver on, modem status ignored.
void makeRaw(termios2& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~CRTSCTS;
  t.c_cflag |= CREAD | CLOCAL;
  // VMIN 1 makes an empty non-blocking read fail with EAGAIN, so a read of zero bytes can only
  // mean a hang-up. Waiting is done by poll(), never by VTIME.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

Error setMode(int fd, const std::string& device, const Mode& mode, bool raw) {
  termios2 t{};
  if (::ioctl(fd, TCGETS2, &t) != 0) return SysError(errno, "set mode " + device);
  if (Error err = encodeMode(mode, t)) return err;
  if (raw) makeRaw(t);
  if (::ioctl(fd, TCSETS2, &t) != 0) return SysError(errno, "set mode " + device);
  return {};
}

Error setModemLine(int fd, const std::string& device, int line, bool on) {
  if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return {};
  // Pseudo-terminals have no modem lines and refuse the request with one of these.
  if (errno == ENOTTY || errno == EINVAL) return {};
  return SysError(errno, "set modem lines " + device);
}

class posixSerial final : public SerialPort {
 public:
  posixSerial(int fd, Waker waker, std::string device)
      : stream_(fd, std::move(waker), FDKind::Device, std::move(device)) {}

  IOResult Read(std::span<std::uint8_t> buf) override {
    IOResult r = stream_.Read(buf, std::chrono::steady_clock::now() + timeout_.load());
    if (Is(r.err, ErrTimeout)) r.err = {};
    return r;
  }

  IOResult Write(std::span<const std::uint8_t> data) override {
    return stream_.Write(data, std::nullopt);
  }

  Error Close() override { return stream_.Close(); }

  Error SetMode(const Mode& mode) override {
    return stream_.Use([&](int fd) { return setMode(fd, stream_.Name(), mode, false); });
  }

  void SetReadTimeout(Duration timeout) override { timeout_.store(timeout); }

  Error SetDTR(bool on) override {
    return stream_.Use([&](int fd) { return setModemLine(fd, stream_.Name(), TIOCM_DTR, on); });
  }

  Error SetRTS(bool on) override {
    return stream_.Use([&](int fd) { return setModemLine(fd, stream_.Name(), TIOCM_RTS, on); });
  }

 private:
  FDStream stream_;
  std::atomic<Duration> timeout_{std::chrono::milliseconds(100)};
};

// The steps of opening that can fail once the descriptor exists.
Error prepare(int fd, const std::string& device, const Mode& mode) {
  // Another program writing to the same receiver would corrupt both streams.
  if (::ioctl(fd, TIOCEXCL) != 0) return SysError(errno, "open " + device);
  if (Error err = setMode(fd, device, mode, true)) return err;
  if (Error err = setModemLine(fd, device, TIOCM_DTR, false)) return err;
  return setModemLine(fd, device, TIOCM_RTS, false);
}

}  // namespace

Result<std::unique_ptr<SerialPort>> openSerialDevice(const std::string& device, const Mode& mode) {
  Result<Waker> waker = Waker::New();
  if (!waker) return Fail(waker.error());
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(SysError(errno, "open " + device));
  if (Error err = prepare(fd, device, mode)) {
    ::close(fd);
    return Fail(err);
  }
  return std::make_unique<posixSerial>(fd, std::move(*waker), device);
}

}  // namespace tervik::transport::detail
