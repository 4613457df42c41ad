#include "tervik/transport/tcp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tervik/base/os_error.h"
#include "tervik/transport/errors.h"
#include "tervik/transport/test_io.h"
#include "tests/support/socket_pair.h"

namespace tervik::transport {
namespace {

using namespace std::chrono_literals;
using korvex::testing::OwnedSocket;
using testing::Bytes;
using testing::ReadAtLeast;
using testing::ToBytes;
using Clock = std::chrono::steady_clock;

// A listening socket on a loopback address and an ephemeral port.
struct Listener {
  OwnedSocket s;
  std::string host;
  int port = 0;

  // A backlog of 0 keeps the accept queue short, which Unanswered relies on.
  static Listener Open(const std::string& host, int backlog = 8) {
    Listener l;
    l.host = host;
    l.s = OwnedSocket(korvex::testing::ListenLoopback(host, backlog, l.port));
    EXPECT_TRUE(l.s.ok()) << korvex::testing::SocketErrorText(korvex::testing::SocketError());
    return l;
  }

  // Puts an IPv6 host in brackets: "::1" and port 40000 give "[::1]:40000", the same shape as
  // RemoteAddr.
  std::string Address() const {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
  }

  // The next connection, waiting at most 5 s.
  OwnedSocket Accept() const { return OwnedSocket(korvex::testing::AcceptWithin(s.get(), 5000)); }
};

// A dialled connection and the server's end of it.
struct Connected {
  std::unique_ptr<TCPConn> conn;
  OwnedSocket peer;
};

// On a failed dial it returns an empty pair, so each test's ASSERT on conn and peer stops it; the
// accept runs after the dial because the connection waits in the listen queue.
Connected Dial(const Listener& l) {
  Connected c;
  auto conn = DialTCP(Context::Background(), l.Address());
  EXPECT_TRUE(conn) << conn.error().Text();
  if (!conn) return c;
  c.conn = std::move(*conn);
  c.peer = l.Accept();
  EXPECT_TRUE(c.peer.ok());
  return c;
}

class Loopback : public ::testing::TestWithParam<std::string> {};

TEST_P(Loopback, CarriesBytesBothWays) {
  Listener l = Listener::Open(GetParam());
  Connected c = Dial(l);
  ASSERT_TRUE(c.conn && c.peer.ok());
  EXPECT_EQ(c.conn->RemoteAddr(), l.Address());
  EXPECT_TRUE(c.conn->LocalAddr().starts_with(l.Address().substr(0, l.Address().rfind(':') + 1)))
      << c.conn->LocalAddr();

  Bytes hello = ToBytes("hello receiver");
  ASSERT_FALSE(c.conn->Write(hello).err);
  EXPECT_EQ(c.peer.ReceiveUpTo(hello.size()), "hello receiver");

  ASSERT_TRUE(c.peer.SendAll("$GPGGA,reply"));
  // TimedTCP takes over the connection, so c.conn is null from here on.
  TimedTCP timed(std::move(c.conn));
  // 12 is the length of "$GPGGA,reply"; ReadAtLeast keeps reading, since TimedTCP may return the
  // bytes in pieces or as empty reads.
  auto read = ReadAtLeast(timed, 12, 5s);
  EXPECT_EQ(read.data, ToBytes("$GPGGA,reply"));
  EXPECT_FALSE(timed.Close());
}

INSTANTIATE_TEST_SUITE_P(IPv4AndIPv6, Loopback, ::testing::Values("127.0.0.1", "::1"));

TEST(TimedTCP, SilenceIsAnEmptyReadAndPeerCloseIsEOF) {
  Listener l = Listener::Open("127.0.0.1");
  Connected c = Dial(l);
  ASSERT_TRUE(c.conn && c.peer.ok());
  TimedTCP timed(std::move(c.conn));
  std::uint8_t buf[64];
  const auto start = Clock::now();
  IOResult r = timed.Read(buf);
  const auto took = Clock::now() - start;
  EXPECT_EQ(r.n, 0u);
  EXPECT_FALSE(r.err) << r.err.Text();
  // TimedTCP waits 100 ms; the lower bound allows for timer slack and the upper bound shows that
  // the read does not block on silence.
  EXPECT_GE(took, 90ms);
  EXPECT_LT(took, 1s);

  c.peer.Reset();
  // After the peer ends the connection, the empty reads of TimedTCP give way to ErrEOF, which it
  // passes on unchanged.
  auto rest = ReadAtLeast(timed, 1, 5s);
  EXPECT_EQ(rest.err, ErrEOF) << rest.err.Text();
}

TEST(TCPConn, DeadlinesFailWithTimeout) {
  Listener l = Listener::Open("127.0.0.1");
  Connected c = Dial(l);
  ASSERT_TRUE(c.conn && c.peer.ok());
  std::uint8_t buf[64];
  // No data ever arrives, so the read ends at this 50 ms deadline.
  c.conn->SetReadDeadline(Clock::now() + 50ms);
  IOResult r = c.conn->Read(buf);
  EXPECT_TRUE(Is(r.err, ErrTimeout));
  EXPECT_EQ(r.err.Text(),
            "read tcp " + c.conn->LocalAddr() + "->" + c.conn->RemoteAddr() + ": i/o timeout");

  // The peer never reads, so the socket buffers fill and the write waits until its deadline.
  Bytes big(64 << 20, 'x');
  c.conn->SetWriteDeadline(Clock::now() + 200ms);
  IOResult w = c.conn->Write(big);
  EXPECT_TRUE(Is(w.err, ErrTimeout)) << w.err.Text();
  // A write cut short by its deadline still counts the bytes it sent: more than none, fewer than
  // all 64 MiB.
  EXPECT_GT(w.n, 0u);
  EXPECT_LT(w.n, big.size());
}

TEST(TCPConn, CloseWakesABlockedRead) {
  Listener l = Listener::Open("127.0.0.1");
  Connected c = Dial(l);
  ASSERT_TRUE(c.conn && c.peer.ok());
  // Closes from another task while the Read below blocks with no deadline, which only Close can
  // end.
  std::jthread closer([&] {
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(c.conn->Close());
  });
  std::uint8_t buf[64];
  const auto start = Clock::now();
  IOResult r = c.conn->Read(buf);
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_TRUE(Is(r.err, ErrClosed)) << r.err.Text();
  // Joined before the server's check, so Close has returned by the time the peer reads.
  closer.join();
  // The server sees the connection end.
  EXPECT_EQ(c.peer.ReceiveUpTo(1), "");
}

TEST(DialTCP, ReportsFailuresInGoShape) {
  int refusedPort;
  {
    Listener gone = Listener::Open("127.0.0.1");
    refusedPort = gone.port;
  }
  auto refused = DialTCP(Context::Background(), "127.0.0.1:" + std::to_string(refusedPort));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(),
            "dial tcp 127.0.0.1:" + std::to_string(refusedPort) + ": connect: " +
                Errno(korvex::testing::ConnectionRefusedCode()).Text());

  auto noPort = DialTCP(Context::Background(), "127.0.0.1");
  ASSERT_FALSE(noPort);
  EXPECT_EQ(noPort.error().Text(), "dial tcp: address 127.0.0.1: missing port in address");

  // Cancelled before the call: DialTCP checks the context first and never resolves or connects.
  auto [ended, cancel] = WithCancel(Context::Background());
  cancel();
  auto early = DialTCP(ended, "127.0.0.1:1");
  ASSERT_FALSE(early);
  EXPECT_TRUE(Is(early.error(), ErrCanceled));
}

TEST(DialTCP, ResolvesNames) {
  Listener l = Listener::Open("127.0.0.1");
  // "localhost" is not numeric, so it goes through the lookup task; if ::1 comes first, it is
  // refused by this IPv4-only listener and DialTCP tries the next address.
  auto conn = DialTCP(Context::Background(), "localhost:" + std::to_string(l.port));
  ASSERT_TRUE(conn) << conn.error().Text();
  EXPECT_EQ((*conn)->RemoteAddr(), l.Address());
}

// A listener whose queue is full, so a further connect gets no answer and hangs.
struct Unanswered {
  // Backlog 0, so a few connects fill the queue.
  Listener listener = Listener::Open("127.0.0.1", 0);
  std::vector<OwnedSocket> fillers;

  // Connects until one attempt hangs; false when the stack answered them all.
  bool Fill() {
    // At most 16 attempts of 200 ms each; every socket is kept, the hanging one too, so the queue
    // stays full for the dials below.
    for (int i = 0; i < 16; ++i) {
      korvex::testing::SocketHandle s = korvex::testing::kNoSocket;
      const bool answered = korvex::testing::ConnectAnsweredWithin(listener.port, 200, s);
      fillers.emplace_back(s);
      if (!answered) return true;
    }
    return false;
  }
};

TEST(DialTCP, EndsWhenItsContextEnds) {
  Unanswered target;
  if (!target.Fill()) GTEST_SKIP() << "this network stack answers every connect";

  // The dial is still waiting on the hanging connect when the cancel comes after 100 ms; the waker
  // ends that wait and the error names the address.
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread canceller([&] {
    std::this_thread::sleep_for(100ms);
    cancel();
  });
  auto start = Clock::now();
  auto cancelled = DialTCP(ctx, target.listener.Address());
  EXPECT_LT(Clock::now() - start, 5s);
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(Is(cancelled.error(), ErrCanceled));
  EXPECT_EQ(cancelled.error().Text(),
            "dial tcp " + target.listener.Address() + ": context canceled");

  // The caller's 100 ms ends before the dial's own 10 s, so the error is the context's deadline
  // error and not ErrTimeout.
  auto [short_, stop] = WithTimeout(Context::Background(), 100ms);
  start = Clock::now();
  auto expired = DialTCP(short_, target.listener.Address());
  EXPECT_LT(Clock::now() - start, 5s);
  ASSERT_FALSE(expired);
  EXPECT_TRUE(Is(expired.error(), ErrDeadlineExceeded)) << expired.error().Text();
  stop();
}

}  // namespace
}  // namespace tervik::transport
