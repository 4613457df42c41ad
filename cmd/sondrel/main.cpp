// sondrel: checks a receiver on a serial port without the window. Opens the port with the same
// session code as the windowed program, captures for a fixed time, and prints a JSON report of
// what the receiver sent.
//
// Exit status: 0 when the capture got positions and the link held; 2 when it got no positions or
// the link failed during the capture (the tool's own closing at the end does not count); 1 when
// the port could not be opened or the report file could not be written; 2 for a bad command
// line.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "cmd/sondrel/report.h"
#include "internal/source/connection.h"
#include "tervik/base/file.h"
#include "tervik/base/flag.h"

namespace {

using korvex::source::ConnectionConfig;
using korvex::source::Session;

// A serial session on `device` at `baud`, 8 data bits, no parity, one stop bit.
tervik::Result<std::unique_ptr<Session>> Open(const std::string& device, int baud) {
  ConnectionConfig config;
  config.Kind = "serial";
  config.Port = device;
  config.Baud = baud;
  config.DataBits = 8;
  config.StopBits = "1";
  config.Parity = "None";
  return korvex::source::OpenConnection(config);
}

}  // namespace

int main(int argc, char** argv) {
  tervik::FlagSet flags("sondrel");
  std::string port;
  int baud = 0;
  tervik::Duration duration{};
  std::string out;
  flags.StringVar(&port, "port", korvex::source::DefaultConnection().Port, "serial port");
  flags.IntVar(&baud, "baud", 230400, "baud rate");
  flags.DurationVar(&duration, "duration", std::chrono::seconds(15), "capture duration");
  flags.StringVar(&out, "out", "", "JSON report path");
  if (tervik::Error err = flags.Parse(argc, argv)) {
    fmt::print(stderr, "{}", flags.FailureText(err));
    return err == tervik::ErrHelp ? 0 : 2;
  }

  auto session = Open(port, baud);
  if (!session) {
    fmt::print(stderr, "{}\n", session.error());
    return 1;
  }
  if (duration > tervik::Duration::zero()) std::this_thread::sleep_for(duration);
  const bool linkHeld = (*session)->Connected();
  (*session)->Close();
  const korvex::source::Stats stats = (*session)->Snapshot().stats;

  const std::string report = sondrel::FormatReport(port, baud, duration, stats);
  fmt::print("{}\n", report);
  std::fflush(stdout);
  if (!out.empty()) {
    if (tervik::Error err = tervik::WriteFileAtomic(out, report, 0644)) {
      fmt::print(stderr, "{}\n", err);
      return 1;
    }
  }
  return linkHeld && stats.Positions > 0 ? 0 : 2;
}
