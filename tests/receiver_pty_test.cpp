// Command/response transactions with a scripted receiver on the far end of a pseudo-terminal,
// opened as a serial port like a real device: a delayed answer with unrelated traffic before it,
// and no answer at all.
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tervik/receiver/receiver.h"
#include "tervik/receiver/test_frames.h"
#include "tervik/receiver/test_link.h"
#include "tervik/transport/serial.h"

namespace tervik::receiver {
namespace {

using namespace std::chrono_literals;
using testing::ALSFrame;
using testing::Bytes;
using testing::NMEALine;
using testing::Peer;
using testing::ToBytes;

struct Device {
  std::shared_ptr<Receiver> receiver;
  std::unique_ptr<Peer> peer;
};

// A receiver on the serial side of a fresh pseudo-terminal; the test scripts the other side.
Device openDevice() {
  int master = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return {};
  }
  ::close(slave);  // the serial port opens it again by name
  auto port = transport::OpenSerial({.Device = name, .BaudRate = 115200});
  if (!port) {
    ADD_FAILURE() << port.error().Text();
    ::close(master);
    return {};
  }
  Device d{Receiver::New(std::move(*port)), std::make_unique<Peer>(master)};
  EXPECT_FALSE(d.receiver->Start(Context()));
  return d;
}

Context within(Duration d) { return WithTimeout(Context(), d).first; }

const Bytes kPoll = ALSFrame(0x06, 0x01, {0xF0, 0x00});
const Bytes kAnswer = ALSFrame(0x06, 0x01, {0xF0, 0x00, 0x01});

bool isAnswer(const Frame& f) { return f.Protocol == Protocol::ALS && f.ID == 0x0601 && f.Data.size() == 11; }

TEST(ReceiverOverPty, DelayedAnswerAfterUnrelatedTraffic) {
  Device dev = openDevice();
  ASSERT_TRUE(dev.receiver);
  std::jthread device([&] {
    EXPECT_EQ(dev.peer->Read(kPoll.size(), 5s), kPoll);
    dev.peer->Write(ToBytes(NMEALine("GNGGA,120000.00,,,,,0,00,99.9,,M,,M,,")));
    dev.peer->Write(ALSFrame(0x05, 0x01, {0x06, 0x00}));  // someone else's acknowledgement
    std::this_thread::sleep_for(300ms);
    dev.peer->Write(kAnswer);
  });
  auto started = std::chrono::steady_clock::now();
  auto r = dev.receiver->Request(within(3s), kPoll, isAnswer);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->Data, kAnswer);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_FALSE(dev.receiver->Err());
  EXPECT_FALSE(dev.receiver->Close());
}

TEST(ReceiverOverPty, SilenceEndsTheLinkAtTheDeadline) {
  Device dev = openDevice();
  ASSERT_TRUE(dev.receiver);
  auto r = dev.receiver->Request(within(300ms), kPoll, isAnswer);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ErrDeadlineExceeded);
  EXPECT_TRUE(dev.receiver->Done().WaitFor(2s));
  EXPECT_EQ(dev.receiver->Err(), ErrDeadlineExceeded);
  EXPECT_EQ(dev.peer->Read(kPoll.size(), 1s), kPoll);  // the command did go out
  EXPECT_EQ(dev.receiver->Write(within(1s), kPoll), ErrDeadlineExceeded);
}

}  // namespace
}  // namespace tervik::receiver
