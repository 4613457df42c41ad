#include "tervik/corrsource/http_response.h"

#include <algorithm>

#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"
#include "tervik/corrsource/chunked_reader.h"

namespace tervik::corrsource {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

bool tokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The next line of `rest` without its line ending; `rest` moves past it.
std::string_view nextLine(std::string_view& rest) {
  const std::size_t lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Up to Content-Length bytes of the stream, then ErrEOF; ErrUnexpectedEOF if it ends before.
class limitedReader final : public Reader {
 public:
  limitedReader(Reader& in, std::uint64_t n) : in_(in), left_(n) {}
  IOResult Read(std::span<std::uint8_t> buf) override {
    if (left_ == 0) return {0, ErrEOF};
    IOResult r = in_.Read(buf.first(static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), left_))));
    left_ -= r.n;
    if (r.err == ErrEOF && left_ > 0) r.err = ErrUnexpectedEOF;
    return r;
  }

 private:
  Reader& in_;
  std::uint64_t left_;
};

// Everything until the connection closes.
class passReader final : public Reader {
 public:
  explicit passReader(Reader& in) : in_(in) {}
  IOResult Read(std::span<std::uint8_t> buf) override { return in_.Read(buf); }

 private:
  Reader& in_;
};

}  // namespace

std::optional<std::string_view> ResponseHead::Get(std::string_view name) const {
  for (const auto& [key, value] : Headers) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

Result<ResponseHead> ParseResponseHead(std::string_view head) {
  const Error bad = Error::New("malformed HTTP response");
  std::string_view rest = head;
  const std::string_view status = nextLine(rest);
  // "HTTP/1.x NNN[ reason]"
  if (status.size() < 12 || !status.starts_with("HTTP/1.") || status[8] != ' ' ||
      (status.size() > 12 && status[12] != ' ')) {
    return Fail(bad);
  }
  const std::string_view code = status.substr(9, 3);
  if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) || code[0] == '0') {
    return Fail(bad);
  }
  ResponseHead out;
  out.Status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  while (!rest.empty()) {
    const std::string_view line = nextLine(rest);
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') return Fail(bad);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Fail(bad);
    const std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), tokenChar)) return Fail(bad);
    out.Headers.emplace_back(lower(name), std::string(TrimSpace(line.substr(colon + 1))));
  }
  return out;
}

Result<std::unique_ptr<Reader>> BodyReader(const ResponseHead& head, BufferedReader& in) {
  const Error bad = Error::New("unsupported HTTP body framing");
  if (auto coding = head.Get("transfer-encoding")) {
    const std::string value = lower(*coding);
    if (value == "chunked") return std::make_unique<ChunkedReader>(in);
    if (value != "identity") return Fail(bad);
  }
  std::optional<std::uint64_t> length;
  for (const auto& [key, value] : head.Headers) {
    if (key != "content-length") continue;
    Result<std::uint64_t> n = ParseUint(value, 10, 63);
    if (!n || (length && *length != *n)) return Fail(bad);
    length = *n;
  }
  if (length) return std::make_unique<limitedReader>(in, *length);
  return std::make_unique<passReader>(in);
}

}  // namespace tervik::corrsource
