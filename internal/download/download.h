// Downloading one resource over HTTP or HTTPS (libcurl), for files whose bytes the caller checks
// afterwards: the RTKLIB tool archive, update packages. Only http and https are spoken, also on
// redirects; bodies arrive as the server sent them (no transparent decompression); a body larger
// than the caller allows is refused while it arrives; cancelling the context stops the transfer.
//
// Not a general HTTP client: one GET, no cookies, no credentials.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tervik/base/context.h"
#include "tervik/base/duration.h"
#include "tervik/base/error.h"

namespace korvex::download {

extern const tervik::Error ErrInvalidURL;       // "invalid download URL"
extern const tervik::Error ErrTooLarge;         // "download exceeds the size limit"
extern const tervik::Error ErrRedirectRefused;  // "redirect to another host refused" (or scheme)
extern const tervik::Error ErrTooManyRedirects;  // wrapped: "get <url>: stopped after N redirects"

struct Options {
  // Body bytes allowed; a larger body (announced or counted) fails with ErrTooLarge. 0: no limit.
  std::int64_t MaxBytes = 0;
  // For the whole request, redirects included.
  tervik::Duration Timeout = std::chrono::seconds(180);
  // Whether a redirect may lead to another host name; refused otherwise.
  bool FollowOtherHosts = false;
  // Whether a redirect must keep the first address's scheme (http stays http); refused otherwise.
  bool KeepScheme = false;
  int MaxRedirects = 10;
};

struct Response {
  int Status = 0;                   // of the final answer
  std::int64_t ContentLength = -1;  // as announced; -1 when it was not
  std::int64_t Bytes = 0;           // body bytes handed to the sink
};

// Takes the body of a 200 answer piece by piece; an error stops the download and is returned.
using Sink = std::function<tervik::Error(std::span<const std::uint8_t>)>;
// Called after each piece with the bytes so far and the announced total (-1 when unknown).
using Progress = std::function<void(std::int64_t current, std::int64_t total)>;

// GETs `url` and hands the body of a 200 answer to `sink`. Any other final status is returned
// in Response.Status without an error and without its body. Errors: ErrInvalidURL (not an
// absolute http or https URL), ErrTooLarge, ErrRedirectRefused, ErrTooManyRedirects, ctx.Err()
// when the context ended, the sink's error, or "get <url>: <reason>" when the exchange itself
// failed (time-out included).
tervik::Result<Response> Get(const tervik::Context& ctx, const std::string& url,
                             const Options& options, const Sink& sink,
                             const Progress& progress = {});

}  // namespace korvex::download
