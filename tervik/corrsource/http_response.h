// The head of a caster's HTTP/1.x answer (status line and header lines, already read within the
// header limit) and the body framing it announces.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tervik/base/error.h"
#include "tervik/base/io.h"
#include "tervik/corrsource/buffered_reader.h"

namespace tervik::corrsource {

struct ResponseHead {
  int Status = 0;
  // In order of arrival; names in lower case, values trimmed.
  std::vector<std::pair<std::string, std::string>> Headers;

  // The first value of header `name` (lower case).
  std::optional<std::string_view> Get(std::string_view name) const;
};

// Parses "HTTP/1.x NNN reason" and "Name: value" lines (CR LF or LF endings, the block may end
// with its empty line). Fails on a malformed status line, a line without a colon, a header name
// that is not an HTTP token, or a folded header line.
Result<ResponseHead> ParseResponseHead(std::string_view head);

// The body that follows `head` on `in`: de-chunked for Transfer-Encoding chunked, cut at
// Content-Length, otherwise everything until the connection closes. Fails on another transfer
// coding or a malformed or conflicting Content-Length. `in` must outlive the reader.
Result<std::unique_ptr<Reader>> BodyReader(const ResponseHead& head, BufferedReader& in);

}  // namespace tervik::corrsource
