#include "tervik/corrsource/ntrip_handshake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

namespace tervik::corrsource {
namespace {

// A connection that answers with scripted pieces (each read returns at most one piece) and then
// the end of the stream, and keeps what was written to it.
class scriptedConn final : public transport::TCPConn {
 public:
  explicit scriptedConn(std::deque<std::string> pieces) : pieces_(std::move(pieces)) {}

  IOResult Read(std::span<std::uint8_t> buf) override {
    if (pieces_.empty()) return {0, ErrEOF};
    std::string& piece = pieces_.front();
    const std::size_t n = std::min(buf.size(), piece.size());
    std::copy_n(piece.begin(), n, buf.begin());
    piece.erase(0, n);
    if (piece.empty()) pieces_.pop_front();
    return {n, {}};
  }
  IOResult Write(std::span<const std::uint8_t> data) override {
    written.append(data.begin(), data.end());
    return {data.size(), {}};
  }
  Error Close() override { return {}; }
  void SetReadDeadline(std::optional<transport::SteadyTime>) override {}
  void SetWriteDeadline(std::optional<transport::SteadyTime>) override {}
  const std::string& LocalAddr() const override { return addr_; }
  const std::string& RemoteAddr() const override { return addr_; }

  std::string written;

 private:
  std::deque<std::string> pieces_;
  std::string addr_ = "127.0.0.1:1";
};

struct Outcome {
  std::string body;  // read until the body ended
  std::string err;   // the handshake's error, or how the body ended
};

Outcome handshake(std::deque<std::string> answer) {
  scriptedConn conn(std::move(answer));
  Result<SourceURI> uri = ParseSourceURI("ntripcli://caster:2101/MP");
  auto body = NTRIPHandshake(conn, *uri, "user", "pass");
  if (!body) return {"", body.error().Text()};
  Outcome out;
  std::uint8_t buf[7];  // small, so that chunks and pieces straddle reads
  for (int i = 0; i < 10000; ++i) {
    IOResult r = (*body)->Read(buf);
    out.body.append(buf, buf + r.n);
    if (r.err) {
      out.err = r.err.Text();
      break;
    }
  }
  return out;
}

TEST(NTRIPHandshake, SendsTheRequestFirst) {
  scriptedConn conn({"ICY 200 OK\r\n"});
  auto body = NTRIPHandshake(conn, *ParseSourceURI("ntripcli://caster:2101/MP"), "user", "pass");
  ASSERT_TRUE(body);
  EXPECT_TRUE(conn.written.starts_with("GET /MP HTTP/1.1\r\nHost: caster:2101\r\n")) << conn.written;
}

TEST(NTRIPHandshake, Answers) {
  const std::string chunked = "HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string big(40000, 'x');
  struct Case {
    const char* name;
    std::deque<std::string> answer;
    Outcome want;
  };
  const Case cases[] = {
      {"ntrip 1.0", {"ICY 200 OK\r\n\xd3\x01", "\x13rest"}, {"\xd3\x01\x13rest", "EOF"}},
      {"ntrip 1.0 padded", {"  ICY 200 OK \r\nxyz"}, {"xyz", "EOF"}},
      {"chunked", {chunked + "4\r\nabcd\r\n", "3;ext=1\r\nefg\r", "\n0\r\nX-Trailer: 1\r\n\r\n"}, {"abcdefg", "EOF"}},
      {"chunked split sizes", {chunked + "1", "0\r\n0123456789abcdef\r\n0\r\n\r\n"}, {"0123456789abcdef", "EOF"}},
      {"content length", {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"}, {"abc", "EOF"}},
      {"until close", {"HTTP/1.1 200 OK\nContent-Type: gnss/data\n\nabc"}, {"abc", "EOF"}},
      {"closed mid-chunk", {chunked + "10\r\nabc"}, {"abc", "unexpected EOF"}},
      {"huge chunk announced", {chunked + "ffffffffffffffff\r\nab"}, {"ab", "unexpected EOF"}},
      {"chunk size overflow", {chunked + "1ffffffffffffffff\r\nab"}, {"", "malformed chunked encoding"}},
      {"chunk without line end", {chunked + "2\r\nabXX\r\n"}, {"ab", "malformed chunked encoding"}},
      {"sourcetable status", {"SOURCETABLE 200 OK\r\nSTR;MP;\r\n"}, {"", "corrsource: unsupported NTRIP status or sourcetable"}},
      {"garbage status", {"HELLO\r\n"}, {"", "corrsource: unsupported NTRIP status or sourcetable"}},
      {"empty answer", {}, {"", "corrsource: invalid NTRIP status"}},
      {"status over buffer", {std::string(5000, 'H') + "\r\n"}, {"", "corrsource: invalid NTRIP status"}},
      {"unauthorized", {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\n"}, {"", "corrsource: NTRIP HTTP status 401"}},
      {"text", {"HTTP/1.1 200 OK\r\nContent-Type: Text/Plain\r\n\r\nhello"}, {"", "corrsource: caster returned text or sourcetable instead of corrections"}},
      {"sourcetable type", {"HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\n\r\n"}, {"", "corrsource: caster returned text or sourcetable instead of corrections"}},
      {"encoding", {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n"}, {"", "corrsource: unsupported content encoding"}},
      {"identity encoding", {"HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\n\r\nab"}, {"ab", "EOF"}},
      {"oversized headers", {"HTTP/1.1 200 OK\r\nX-Big: " + big + "\r\n\r\n"}, {"", "corrsource: invalid or oversized NTRIP headers"}},
      {"closed inside a header line", {"HTTP/1.1 200 OK\r\nContent-Ty"}, {"", "corrsource: invalid or oversized NTRIP headers"}},
      {"closed after a refusal without the empty line", {"HTTP/1.0 401 Unauthorized\r\n"}, {"", "corrsource: NTRIP HTTP status 401"}},
      {"malformed header", {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n"}, {"", "corrsource: invalid NTRIP response"}},
      {"malformed status", {"HTTP/1.1 2x0 OK\r\n\r\n"}, {"", "corrsource: invalid NTRIP response"}},
      {"other coding", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n"}, {"", "corrsource: invalid NTRIP response"}},
      {"bad length", {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"}, {"", "corrsource: invalid NTRIP response"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = handshake(c.answer);
    EXPECT_EQ(got.body, c.want.body);
    EXPECT_EQ(got.err, c.want.err);
  }
}

TEST(NTRIPHandshake, HeaderLimitCountsTheWholeBlock) {
  // Many short lines add up: 32 KiB is the limit of the block, not of one line.
  std::string head = "HTTP/1.1 200 OK\r\n";
  while (head.size() < 33000) head += "X-Filler: 0123456789012345678901234567890123456789\r\n";
  EXPECT_EQ(handshake({head + "\r\n"}).err, "corrsource: invalid or oversized NTRIP headers");
  std::string fits = "HTTP/1.1 200 OK\r\n";
  while (fits.size() < 32000) fits += "X-Filler: 0123456789012345678901234567890123456789\r\n";
  EXPECT_EQ(handshake({fits + "\r\nab"}).body, "ab");
}

}  // namespace
}  // namespace tervik::corrsource
