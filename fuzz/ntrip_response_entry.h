// Fuzz entry: the input as everything a caster sends back, read by the NTRIP exchange through an
// in-memory connection that hands it over in small pieces, then the body until it ends; and the
// input as a bare response head.
#pragma once

#include <algorithm>
#include <string>

#include "fuzz/support.h"
#include "tervik/corrsource/http_response.h"
#include "tervik/corrsource/ntrip_handshake.h"
#include "tervik/corrsource/source_uri.h"
#include "tervik/transport/tcp.h"

namespace korvex::fuzz {

// A connection whose reads return the scripted bytes in ChunkSizes pieces, then the end of the
// stream; writes are taken and dropped.
class scriptedCaster final : public tervik::transport::TCPConn {
 public:
  explicit scriptedCaster(Bytes answer) : answer_(answer), sizes_(static_cast<std::uint32_t>(answer.size())) {}

  tervik::IOResult Read(std::span<std::uint8_t> buf) override {
    if (answer_.empty()) return {0, tervik::ErrEOF};
    std::size_t n = std::min({buf.size(), answer_.size(), sizes_.Next() * 64});
    std::copy_n(answer_.begin(), n, buf.begin());
    answer_ = answer_.subspan(n);
    return {n, {}};
  }
  tervik::IOResult Write(std::span<const std::uint8_t> data) override { return {data.size(), {}}; }
  tervik::Error Close() override { return {}; }
  void SetReadDeadline(std::optional<tervik::transport::SteadyTime>) override {}
  void SetWriteDeadline(std::optional<tervik::transport::SteadyTime>) override {}
  const std::string& LocalAddr() const override { return addr_; }
  const std::string& RemoteAddr() const override { return addr_; }

 private:
  Bytes answer_;
  ChunkSizes sizes_;
  std::string addr_ = "127.0.0.1:2101";
};

inline void NTRIPResponseEntry(Bytes data, ErrorList errors = nullptr) {
  using namespace tervik::corrsource;
  if (auto head = ParseResponseHead(AsText(data)); !head) {
    Note(errors, head.error());
  } else {
    (void)head->Get("transfer-encoding");
  }

  static const SourceURI uri = *ParseSourceURI("ntripcli://caster:2101/MOUNT");
  scriptedCaster conn(data);
  auto body = NTRIPHandshake(conn, uri, "user", "secret");
  if (!body) {
    Note(errors, body.error());
    return;
  }
  // Every read either moves bytes of the answer or ends the body, so this many reads is plenty.
  std::uint8_t buf[512];
  const std::size_t maxReads = 2 * data.size() + 64;
  std::size_t total = 0;
  for (std::size_t i = 0; i < maxReads; ++i) {
    tervik::IOResult r = (*body)->Read(buf);
    Require(r.n <= sizeof buf, "read more than the buffer");
    total += r.n;
    if (r.err) {
      Note(errors, r.err);
      Require(total <= data.size(), "body longer than the answer");
      return;
    }
  }
  Require(false, "the body never ends");
}

}  // namespace korvex::fuzz
