// The correction client against a scripted caster on loopback: what casters do besides
// answering politely.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tests/corrsource_test_sinks.h"
#include "tests/scripted_caster.h"
#include "tests/support/test_data.h"
#include "tervik/receiver/decoder.h"
#include "tervik/receiver/test_link.h"

namespace korvex::testing {
namespace {

using tervik::corrsource::Config;
using tervik::corrsource::Forward;
using tervik::corrsource::ForwardResult;

// An HTTP/1.1 answer with chunked transfer; the client must remove the chunk framing before the
// sink sees any bytes.
const std::string kChunkedHead =
    "HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST(CorrectionCaster, ChunkedNTRIP2StreamReachesTheSinkDechunked) {
  const std::string capture = ReadFile(TestData("rtcm3/pyrtcm_NTRIP-1300-1302.log"));
  ASSERT_FALSE(capture.empty());
  std::mutex mu;
  std::string request;
  ScriptedCaster caster([&](CasterConn& conn) {
    {
      std::lock_guard lock(mu);
      request = conn.ReadRequest();
    }
    conn.Send(kChunkedHead);
    // Chunk sizes of every kind, from one byte to more than the client's read buffer.
    const std::size_t sizes[] = {1, 7, 300, 4096, 9000, 2};
    // Cycles through the sizes and clips the last chunk to what remains. Sizes are written in hex:
    // 300 becomes "12c" and 9000 becomes "2328".
    for (std::size_t at = 0, i = 0; at < capture.size(); ++i) {
      const std::size_t n = std::min(sizes[i % std::size(sizes)], capture.size() - at);
      conn.Send(fmt::format("{:x}\r\n", n) + capture.substr(at, n) + "\r\n");
      at += n;
    }
    // The zero-size chunk and empty trailer end the body cleanly, so Forward ends with ErrEOF
    // rather than a read error.
    conn.Send("0\r\n\r\n");
    conn.WaitClosed(5s);
  });
  ASSERT_NE(caster.Port(), 0);
  Config config = NTRIPConfig(caster.Address());
  config.Username = "user";
  config.Password = "pass";
  CollectingSink sink;
  const ForwardResult r = BoundedForward(config, &sink);

  EXPECT_EQ(r.Err, tervik::ErrEOF) << r.Err.Text();
  EXPECT_TRUE(sink.Got() == capture) << sink.Got().size() << " of " << capture.size() << " bytes";
  EXPECT_EQ(r.Stats.BytesRead, capture.size());
  EXPECT_EQ(r.Stats.BytesWritten, capture.size());
  std::lock_guard lock(mu);
  // The request must name the mountpoint and the caster's address. It must also carry Basic
  // credentials and the NTRIP 2.0 version header.
  EXPECT_TRUE(request.starts_with(fmt::format("GET /MP HTTP/1.1\r\nHost: {}\r\n", caster.Address()))) << request;
  EXPECT_NE(request.find("Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);
  EXPECT_NE(request.find("Ntrip-Version: Ntrip/2.0\r\n"), std::string::npos);
}

// Chunked bodies as real casters sent them.
TEST(CorrectionCaster, RealChunkedBodies) {
  // `want` is the expected error text for the case.
  struct Case {
    const char* file;
    std::string head;
    const char* want;
    std::size_t bytes;  // de-chunked bytes that reach the sink
    int frames;         // CRC-valid RTCM frames among them; -1: not an RTCM stream
  };
  const Case cases[] = {
      // The capture stops after the last chunk's size line, before the end of its trailer: all
      // data arrives, and the cut still counts as a broken stream.
      {"ntrip/pygnssutils_ntrip_encode_chunked.bin", kChunkedHead, "corrsource: source read failed or timed out",
       62960, 292},
      // Cut inside a chunk-size line: the 246 complete chunks are forwarded.
      {"ntrip/pygnssutils_ntrip_chunked.bin", kChunkedHead, "corrsource: source read failed or timed out", 22469,
       -1},
      {"ntrip/pygnssutils_ntrip_encode_chunkedgzip.bin",
       "HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n",
       "corrsource: unsupported content encoding", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string body = ReadFile(TestData(c.file));
    ASSERT_FALSE(body.empty());
    // Each case runs its own caster. The lambda refers to `c` and `body`, which live until the end
    // of the iteration.
    ScriptedCaster caster([&](CasterConn& conn) {
      conn.ReadRequest();
      conn.Send(c.head + body);
    });
    CollectingSink sink;
    const ForwardResult r = BoundedForward(NTRIPConfig(caster.Address()), &sink);
    EXPECT_EQ(r.Err.Text(), c.want);
    const std::string got = sink.Got();
    EXPECT_EQ(got.size(), c.bytes);
    // Frames are counted only for the cases that hold an RTCM stream. For the gzip case, decoding
    // an empty buffer gives the expected 0.
    if (c.frames < 0) continue;
    int frames = 0;
    tervik::receiver::Decoder decoder;
    decoder.Feed(std::span(reinterpret_cast<const std::uint8_t*>(got.data()), got.size()),
                 [&](tervik::receiver::Frame&& f) { frames += f.Protocol == tervik::receiver::Protocol::RTCM; });
    EXPECT_EQ(frames, c.frames);
  }
}

// Each answer must end Forward with its own error before any byte is forwarded. In the last case,
// 40000 bytes of header padding exceed the client's limit, even though body bytes follow.
TEST(CorrectionCaster, AnswersThatAreNoCorrectionStreamNeverReachTheSink) {
  struct Case {
    std::string answer;
    const char* want;
  };
  const Case cases[] = {
      {"SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\nSTR;MP;MP;RTCM 3.2;\r\nENDSOURCETABLE\r\n",
       "corrsource: unsupported NTRIP status or sourcetable"},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nplease log in\r\n",
       "corrsource: caster returned text or sourcetable instead of corrections"},
      {"HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\n\r\nSTR;MP;\r\n",
       "corrsource: caster returned text or sourcetable instead of corrections"},
      {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"/MP\"\r\n\r\n",
       "corrsource: NTRIP HTTP status 401"},
      {"HTTP/1.1 200 OK\r\nX-Padding: " + std::string(40000, 'p') + "\r\n\r\n\xd3\x00\x13",
       "corrsource: invalid or oversized NTRIP headers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ScriptedCaster caster([&](CasterConn& conn) {
      conn.ReadRequest();
      conn.Send(c.answer);
      conn.WaitClosed(5s);
    });
    CollectingSink sink;
    const ForwardResult r = BoundedForward(NTRIPConfig(caster.Address()), &sink);
    EXPECT_EQ(r.Err.Text(), c.want);
    EXPECT_EQ(sink.Got(), "");
  }
}

TEST(CorrectionCaster, SilenceAndBrokenStreamsEndWithTheReadError) {
  struct Case {
    const char* name;
    std::string sent;  // then the caster goes silent (or closes)
    bool closes;
    std::string reachesSink;
  };
  // With nothing sent, the status line never arrives. Closed mid-chunk announces 256 bytes (hex
  // 100) but sends 10, and those 10 still reach the sink before the error.
  const Case cases[] = {
      {"silent after the answer", "ICY 200 OK\r\n\xd3\x01", false, "\xd3\x01"},
      {"silent before the answer", "", false, ""},
      {"closed mid-chunk", kChunkedHead + "100\r\n0123456789", true, "0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCaster caster([&](CasterConn& conn) {
      conn.ReadRequest();
      conn.Send(c.sent);
      if (!c.closes) conn.WaitClosed(10s);
    });
    Config config = NTRIPConfig(caster.Address());
    // A short timeout ends the silent cases in 300 ms instead of the default.
    config.Timeout = 300ms;
    CollectingSink sink;
    const ForwardResult r = BoundedForward(config, &sink);
    const char* want = c.sent.empty() ? "corrsource: invalid NTRIP status" : "corrsource: source read failed or timed out";
    EXPECT_EQ(r.Err.Text(), want);
    EXPECT_EQ(sink.Got(), c.reachesSink);
  }
}

// Runs Forward once while it waits for the answer and once while it waits for stream data. Forward
// uses its default 30 s limits, so an end within 5 s of cancel() can only come from the
// cancellation.
TEST(CorrectionCaster, CancellingEndsForwardPromptlyWhereverItWaits) {
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered ? "blocked in a read of the stream" : "blocked in the handshake");
    ScriptedCaster caster([&](CasterConn& conn) {
      conn.ReadRequest();
      if (answered) conn.Send("ICY 200 OK\r\n");
      conn.WaitClosed(10s);
    });
    auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
    CollectingSink sink;
    tervik::Signal ended;
    ForwardResult r;
    // The context is copied into the thread, so the task keeps its own handle to it.
    std::jthread task([&, ctx = ctx] {
      r = Forward(ctx, NTRIPConfig(caster.Address()), &sink);  // default 30 s time limits
      ended.Raise();
    });
    std::this_thread::sleep_for(300ms);
    cancel();
    ASSERT_TRUE(ended.WaitFor(5s)) << "Forward did not end after the cancellation";
    EXPECT_EQ(r.Err, tervik::ErrCanceled) << r.Err.Text();
  }
}

TEST(CorrectionCaster, UploadsTheLatestValidGGAAtTheInterval) {
  const std::string valid = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  // The same sentence with fix quality 0, which the client must never upload.
  const std::string noFix = "$GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,*46\r\n";
  struct Upload {
    std::string line;
    std::chrono::steady_clock::time_point at;
  };
  std::mutex mu;
  std::vector<Upload> uploads;
  ScriptedCaster caster([&](CasterConn& conn) {
    conn.ReadRequest();
    conn.Send("ICY 200 OK\r\n");
    // Records every uploaded line with its arrival time. The 500 ms read bound lets the loop check
    // Stopping() regularly.
    while (!conn.Stopping()) {
      std::string line = conn.ReadLine(500ms);
      if (line.empty()) continue;
      std::lock_guard lock(mu);
      uploads.push_back({std::move(line), std::chrono::steady_clock::now()});
    }
  });

  // Whatever the test writes to `device` is read by the receiver from `link`.
  auto [link, device] = tervik::receiver::testing::LinkPair();
  auto receiver = tervik::receiver::Receiver::New(std::move(link));
  auto [receiverCtx, stopReceiver] = tervik::WithCancel(tervik::Context::Background());
  ASSERT_FALSE(receiver->Start(receiverCtx));
  ReceiverSink sink(*receiver);
  Config config = NTRIPConfig(caster.Address());
  constexpr auto kInterval = 300ms;
  // Only the upload interval is set; the zero maximum age and send timeout are passed as they
  // stand.
  config.GGA = tervik::receiver::GGAOptions{.Interval = kInterval, .MaxAge = {}, .SendTimeout = {}};
  auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
  ForwardResult r;
  std::jthread task([&, ctx = ctx] { r = Forward(ctx, config, &sink); });

  auto send = [&](const std::string& s) {
    device.Write(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  };
  // A fix-less GGA is never uploaded; then a valid one is, once per interval.
  for (int i = 0; i < 8; ++i, std::this_thread::sleep_for(50ms)) send(noFix);
  {
    std::lock_guard lock(mu);
    EXPECT_TRUE(uploads.empty());
  }
  // About 1.5 s of valid sentences, enough for several 300 ms intervals.
  for (int i = 0; i < 30; ++i, std::this_thread::sleep_for(50ms)) send(valid);
  // Forward is cancelled and joined before the receiver stops, so its sink never uses a closed
  // receiver.
  cancel();
  task.join();
  stopReceiver();
  EXPECT_FALSE(receiver->Close());

  EXPECT_EQ(r.Err, tervik::ErrCanceled) << r.Err.Text();
  std::lock_guard lock(mu);
  // At least two uploads are needed to measure a gap. Each gap must be at least 80% of the
  // interval, which allows for timing slack.
  ASSERT_GE(uploads.size(), 2u);
  for (std::size_t i = 0; i < uploads.size(); ++i) {
    EXPECT_EQ(uploads[i].line, valid);
    if (i > 0) {
      EXPECT_GE(uploads[i].at - uploads[i - 1].at, kInterval * 8 / 10);
    }
  }
  // Every upload the caster saw is counted as sent. Some sentences were skipped, none failed, and
  // the GGA task is no longer running once Forward has returned.
  EXPECT_EQ(r.Stats.GGA.Sent, uploads.size());
  EXPECT_GT(r.Stats.GGA.Skipped, 0u);
  EXPECT_EQ(r.Stats.GGA.Failures, 0u);
  EXPECT_FALSE(r.Stats.GGA.Running);
}

}  // namespace
}  // namespace korvex::testing
