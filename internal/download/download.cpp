#include "internal/download/download.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>

#include <curl/curl.h>
#include <fmt/format.h>

namespace korvex::download {

const tervik::Error ErrInvalidURL = tervik::Error::New("invalid download URL");
const tervik::Error ErrTooLarge = tervik::Error::New("download exceeds the size limit");
const tervik::Error ErrRedirectRefused = tervik::Error::New("redirect to another host refused");
const tervik::Error ErrTooManyRedirects = tervik::Error::New("too many redirects");

namespace {

void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct easyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct urlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The scheme and host of an absolute http(s) URL; the host decides whether a redirect stays.
struct origin {
  std::string scheme, host;
  bool sameHost(const origin& o) const {
    return host.size() == o.host.size() &&
           std::equal(host.begin(), host.end(), o.host.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  }
};

std::optional<origin> originOf(const std::string& url) {
  std::unique_ptr<CURLU, urlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(u.get(), which, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  };
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  if (!scheme || !host || host->empty()) return std::nullopt;
  if (*scheme != "http" && *scheme != "https") return std::nullopt;
  return origin{*scheme, *host};
}

// One exchange's state, shared with libcurl's callbacks.
struct transfer {
  CURL* curl = nullptr;
  const tervik::Context* ctx = nullptr;
  const Options* options = nullptr;
  const Sink* sink = nullptr;
  const Progress* progress = nullptr;
  Response response;
  bool skipped = false;  // not a 200 answer: its body is not wanted
  bool tooLarge = false;
  tervik::Error sinkErr;
};

std::int64_t announcedLength(CURL* curl) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
  return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    t->skipped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  const std::int64_t limit = t->options->MaxBytes;
  if (limit > 0 && t->response.Bytes + static_cast<std::int64_t>(n) > limit) {
    t->tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (tervik::Error err = (*t->sink)({reinterpret_cast<const std::uint8_t*>(data), n})) {
    t->sinkErr = err;
    return CURL_WRITEFUNC_ERROR;
  }
  t->response.Bytes += static_cast<std::int64_t>(n);
  if (*t->progress) (*t->progress)(t->response.Bytes, announcedLength(t->curl));
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<transfer*>(user);
  return t->ctx->Err() ? 1 : 0;
}

}  // namespace

tervik::Result<Response> Get(const tervik::Context& ctx, const std::string& url,
                             const Options& options, const Sink& sink, const Progress& progress) {
  initCurl();
  std::optional<origin> first = originOf(url);
  if (!first) return tervik::Fail(ErrInvalidURL);
  const auto deadline = std::chrono::steady_clock::now() + options.Timeout;
  std::string current = url;
  for (int redirects = 0;; ++redirects) {
    if (tervik::Error err = ctx.Err()) return tervik::Fail(err);
    std::unique_ptr<CURL, easyDeleter> curl(curl_easy_init());
    if (!curl) return tervik::Fail(tervik::Errorf("get {}: cannot start libcurl", current));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    transfer t{curl.get(), &ctx, &options, &sink, &progress, {}, false, false, {}};
    char message[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, current.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<std::int64_t>(1, left.count())));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (options.MaxBytes > 0) {
      curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
    }
    const CURLcode code = curl_easy_perform(c);
    if (tervik::Error err = ctx.Err()) return tervik::Fail(err);
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return tervik::Fail(ErrTooLarge);
    if (t.sinkErr) return tervik::Fail(t.sinkErr);
    if (code != CURLE_OK && !t.skipped) {
      const std::string reason = message[0] != '\0' ? message : curl_easy_strerror(code);
      return tervik::Fail(tervik::Errorf("get {}: {}", current, reason));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    t.response.Status = static_cast<int>(status);
    t.response.ContentLength = announcedLength(c);
    char* location = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    if (status / 100 != 3 || location == nullptr) return t.response;
    const std::string next = location;
    std::optional<origin> target = originOf(next);
    if (!target) return tervik::Fail(ErrInvalidURL);
    if ((!options.FollowOtherHosts && !target->sameHost(*first)) ||
        (options.KeepScheme && target->scheme != first->scheme)) {
      return tervik::Fail(ErrRedirectRefused);
    }
    if (redirects >= options.MaxRedirects) {
      return tervik::Fail(tervik::Error::Wrapping(
          fmt::format("get {}: stopped after {} redirects", url, redirects), ErrTooManyRedirects));
    }
    current = next;
  }
}

}  // namespace korvex::download
