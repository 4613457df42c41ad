#include "tervik/corrsource/ntrip_handshake.h"

#include <algorithm>
#include <string>

#include "tervik/base/strings.h"
#include "tervik/corrsource/buffered_reader.h"
#include "tervik/corrsource/http_response.h"
#include "tervik/corrsource/ntrip_request.h"
#include "tervik/receiver/stream.h"

namespace tervik::corrsource {
namespace {

// The answer's buffer and the body read through it, kept together so the body's view of the
// buffer stays valid for as long as the body is read.
class ntripBody final : public Reader {
 public:
  explicit ntripBody(Reader& conn) : buffered(conn) {}
  IOResult Read(std::span<std::uint8_t> buf) override { return body ? body->Read(buf) : buffered.Read(buf); }

  BufferedReader buffered;
  std::unique_ptr<Reader> body;  // none: the rest of the stream as it comes
};

bool endOfHead(const std::string& line) { return line == "\r\n" || line == "\n"; }

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// What an HTTP/1.x answer means for the stream, given its head.
Error checkHTTP(const ResponseHead& head) {
  if (head.Status != 200) return Errorf("corrsource: NTRIP HTTP status {}", head.Status);
  if (auto type = head.Get("content-type")) {
    const std::string value = lower(*type);
    if (value.find("sourcetable") != std::string::npos || value.starts_with("text/")) {
      return Error::New("corrsource: caster returned text or sourcetable instead of corrections");
    }
  }
  if (auto encoding = head.Get("content-encoding"); encoding && *encoding != "identity") {
    return Error::New("corrsource: unsupported content encoding");
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<Reader>> NTRIPHandshake(transport::TCPConn& conn, const SourceURI& uri,
                                               std::string_view username, std::string_view password) {
  const std::string request = NTRIPRequest(uri, username, password);
  if (Error err = receiver::WriteAll(
          conn, std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()))) {
    return Fail(Error::Wrapping("corrsource: NTRIP request failed", err));
  }

  auto stream = std::make_unique<ntripBody>(conn);
  std::string head;
  if (Error err = stream->buffered.ReadLine(head, kReadBufferBytes)) {
    return Fail(Error::Wrapping("corrsource: invalid NTRIP status", err));
  }
  if (TrimSpace(head) == "ICY 200 OK") return std::unique_ptr<Reader>(std::move(stream));
  if (!head.starts_with("HTTP/1.")) return Fail(Error::New("corrsource: unsupported NTRIP status or sourcetable"));

  for (;;) {
    if (head.size() >= kMaxHeaderBytes) {
      return Fail(Error::New("corrsource: invalid or oversized NTRIP headers"));
    }
    std::string line;
    Error err = stream->buffered.ReadLine(line, kMaxHeaderBytes - head.size());
    // Casters speaking HTTP/1.0 (str2str among them) close right after a refusal's status line,
    // without the empty line: a close between lines ends the head, so the refusal is seen as such.
    if (err == ErrEOF) break;
    if (err) return Fail(Error::Wrapping("corrsource: invalid or oversized NTRIP headers", err));
    head += line;
    if (endOfHead(line)) break;
  }

  Result<ResponseHead> parsed = ParseResponseHead(head);
  if (!parsed) return Fail(Error::Wrapping("corrsource: invalid NTRIP response", parsed.error()));
  if (Error err = checkHTTP(*parsed)) return Fail(err);
  Result<std::unique_ptr<Reader>> body = BodyReader(*parsed, stream->buffered);
  if (!body) return Fail(Error::Wrapping("corrsource: invalid NTRIP response", body.error()));
  stream->body = std::move(*body);
  return std::unique_ptr<Reader>(std::move(stream));
}

}  // namespace tervik::corrsource
