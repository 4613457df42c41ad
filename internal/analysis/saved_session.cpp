#include "internal/analysis/saved_session.h"

#include <algorithm>
#include <sstream>

#include "internal/analysis/json_fields.h"
#include "internal/analysis/session_paths.h"
#include "internal/analysis/summary.h"
#include "internal/json/json_text.h"
#include "tervik/base/strconv.h"
#include "tervik/base/time.h"
#include "tervik/receiver/stream.h"

namespace korvex::analysis {
namespace {

using detail::Json;

constexpr std::size_t kMaxSessionBytes = 1 << 20;
constexpr std::size_t kMaxFiles = 32;
// How a zero (unset) time is written, as the zero time of the format's origin.
constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

tervik::Error invalidSession() {
  return tervik::Error::New("invalid or unsupported analysis session");
}

Json datasetOptionsJSON(const source::DatasetOptions& o) {
  return Json{{"POSHeight", o.POSHeight},
              {"StartDate", o.StartDate.IsZero() ? std::string(kZeroTime)
                                                 : tervik::FormatRFC3339Nano(o.StartDate, true)},
              {"MaxRecords", o.MaxRecords}};
}

template <typename T>
tervik::Error field(const Json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end()) return {};
  try {
    out = it->template get<T>();
  } catch (const Json::exception&) {
    return tervik::Errorf("json: cannot read field {} of type {}", tervik::Quote(key),
                          it->type_name());
  }
  return {};
}

tervik::Error firstError(std::initializer_list<tervik::Error> errors) {
  for (const tervik::Error& e : errors) {
    if (e) return e;
  }
  return {};
}

tervik::Result<source::DatasetOptions> datasetOptionsFrom(const Json& j) {
  if (tervik::Error err = detail::onlyKnownKeys(j, {"POSHeight", "StartDate", "MaxRecords"})) {
    return tervik::Fail(err);
  }
  source::DatasetOptions o;
  std::string start(kZeroTime);
  if (tervik::Error err = firstError({field(j, "POSHeight", o.POSHeight),
                                      field(j, "StartDate", start),
                                      field(j, "MaxRecords", o.MaxRecords)})) {
    return tervik::Fail(err);
  }
  if (start != kZeroTime) {
    auto t = tervik::ParseRFC3339(start);
    if (!t) return tervik::Fail(t.error());
    o.StartDate = *t;
  }
  return o;
}

tervik::Result<SessionFile> sessionFileFrom(const Json& j) {
  if (tervik::Error err =
          detail::onlyKnownKeys(j, {"Path", "SHA256", "PositionSource", "Options"})) {
    return tervik::Fail(err);
  }
  SessionFile f;
  if (tervik::Error err = firstError({field(j, "Path", f.Path), field(j, "SHA256", f.SHA256),
                                      field(j, "PositionSource", f.PositionSource)})) {
    return tervik::Fail(err);
  }
  if (auto it = j.find("Options"); it != j.end() && !it->is_null()) {
    auto options = datasetOptionsFrom(*it);
    if (!options) return tervik::Fail(options.error());
    f.Options = *options;
  }
  return f;
}

tervik::Result<SavedSession> sessionFrom(const Json& j) {
  if (tervik::Error err =
          detail::onlyKnownKeys(j, {"Version", "Files", "Active", "Source", "Signal", "Options",
                                    "Cursor", "ChartMode", "Advanced"})) {
    return tervik::Fail(err);
  }
  SavedSession s;
  s.Options = Options{};
  s.Options.Quality = 0;
  if (tervik::Error err = firstError(
          {field(j, "Version", s.Version), field(j, "Active", s.Active),
           field(j, "Source", s.Source), field(j, "Signal", s.Signal),
           field(j, "Cursor", s.Cursor), field(j, "ChartMode", s.ChartMode)})) {
    return tervik::Fail(err);
  }
  if (auto it = j.find("Files"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return tervik::Fail(tervik::Error::New("json: Files must be a list"));
    for (const Json& item : *it) {
      auto f = sessionFileFrom(item);
      if (!f) return tervik::Fail(f.error());
      s.Files.push_back(std::move(*f));
    }
  }
  if (auto it = j.find("Options"); it != j.end() && !it->is_null()) {
    auto o = detail::optionsFrom(*it);
    if (!o) return tervik::Fail(o.error());
    s.Options = *o;
  }
  if (auto it = j.find("Advanced"); it != j.end() && !it->is_null()) {
    auto a = detail::advancedFrom(*it);
    if (!a) return tervik::Fail(a.error());
    s.Advanced = *a;
  }
  return s;
}

tervik::Result<Json> decodeFirstValue(const tervik::Context& ctx, tervik::Reader& reader) {
  std::string data;
  std::vector<std::uint8_t> buf(64 * 1024);
  while (data.size() < kMaxSessionBytes) {
    if (tervik::Error err = ctx.Err()) return tervik::Fail(err);
    const std::size_t want = std::min(buf.size(), kMaxSessionBytes - data.size());
    tervik::IOResult r = reader.Read(std::span<std::uint8_t>(buf.data(), want));
    data.append(reinterpret_cast<const char*>(buf.data()), r.n);
    if (r.err) {
      if (r.err == tervik::ErrEOF) break;
      return tervik::Fail(r.err);
    }
  }
  std::istringstream in(data);
  Json j;
  try {
    in >> j;
  } catch (const Json::exception& e) {
    return tervik::Fail(tervik::Errorf("json: {}", e.what()));
  }
  return j;
}

bool hasKey(const std::vector<std::string>& keys, const std::string& key) {
  return std::binary_search(keys.begin(), keys.end(), key);
}

}  // namespace

tervik::Error WriteSession(tervik::Writer& writer, SavedSession session) {
  session.Version = std::string(kFormatVersion);
  Json files = Json::array();
  for (const SessionFile& f : session.Files) {
    files.push_back(Json{{"Path", f.Path},
                         {"SHA256", f.SHA256},
                         {"PositionSource", f.PositionSource},
                         {"Options", datasetOptionsJSON(f.Options)}});
  }
  Json j{{"Version", session.Version},
         {"Files", session.Files.empty() ? Json(nullptr) : files},
         {"Active", session.Active},
         {"Source", session.Source},
         {"Signal", session.Signal},
         {"Options", detail::optionsJSON(session.Options)},
         {"Cursor", session.Cursor},
         {"ChartMode", session.ChartMode},
         {"Advanced", session.Advanced ? detail::advancedJSON(*session.Advanced) : Json(nullptr)}};
  const std::string text = json::Text(j);
  return tervik::receiver::WriteAll(
      writer, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size()));
}

tervik::Result<std::pair<std::vector<source::Dataset>, SavedSession>> ReadSession(
    const tervik::Context& ctx, tervik::Reader& reader, const ConfirmPath& confirm) {
  auto json = decodeFirstValue(ctx, reader);
  if (!json) return tervik::Fail(json.error());
  auto parsed = sessionFrom(*json);
  if (!parsed) return tervik::Fail(parsed.error());
  SavedSession& s = *parsed;

  const int files = static_cast<int>(s.Files.size());
  if (s.Version != kFormatVersion || files < 1 || files > static_cast<int>(kMaxFiles) ||
      s.Active < 0 || s.Active >= files || s.ChartMode < 0 || s.ChartMode > 3) {
    return tervik::Fail(invalidSession());
  }
  if (tervik::Error err = s.Options.Validate()) return tervik::Fail(err);
  if (s.Advanced) {
    if (tervik::Error err = s.Advanced->Validate()) return tervik::Fail(err);
    if (s.Advanced->ReferenceFile >= files || s.Advanced->ReferenceFile < -1) {
      return tervik::Fail(tervik::Error::New("invalid trajectory file index"));
    }
  }

  std::vector<source::Dataset> datasets;
  for (const SessionFile& f : s.Files) {
    if (tervik::Error err = ctx.Err()) return tervik::Fail(err);
    if (NeedsPathConfirmation(f.Path) && !(confirm && confirm(f.Path))) {
      return tervik::Fail(tervik::Errorf("refusing network or device path {}", tervik::Quote(f.Path)));
    }
    auto d = source::LoadDataset(ctx, f.Path, f.Options);
    if (!d) return tervik::Fail(d.error());
    if (d->SHA256 != f.SHA256) return tervik::Fail(tervik::Errorf("source file changed: {}", f.Path));
    if (!f.PositionSource.empty() && !d->Positions.contains(f.PositionSource)) {
      return tervik::Fail(tervik::Error::New("saved position stream is absent"));
    }
    datasets.push_back(std::move(*d));
  }

  if (s.Cursor < s.Options.Start || s.Cursor > s.Options.End) {
    return tervik::Fail(tervik::Error::New("session cursor is outside selected range"));
  }
  const source::Dataset& active = datasets[static_cast<std::size_t>(s.Active)];
  if (!s.Source.empty() && !active.Positions.contains(s.Source)) {
    return tervik::Fail(tervik::Error::New("saved active source is absent"));
  }
  if (!s.Signal.empty() && !hasKey(active.SignalKeys(), s.Signal)) {
    return tervik::Fail(tervik::Error::New("saved signal is absent"));
  }
  if (s.Advanced && s.Advanced->ReferenceFile >= 0 &&
      !datasets[static_cast<std::size_t>(s.Advanced->ReferenceFile)].Positions.contains(
          s.Advanced->ReferenceSource)) {
    return tervik::Fail(tervik::Error::New("saved reference stream is absent"));
  }
  return std::make_pair(std::move(datasets), std::move(*parsed));
}

}  // namespace korvex::analysis
