/*
 * Keeps the loaded recordings and turns the window's text fields into options, statistics, report
 * lines, exports and saved sessions. The window edits `fields`, then calls selectData, update,
 * press or release. update parses the fields through readOptions and computes statistics against a
 * static reference or against another loaded file, storing the result or its error text.
 * reportLines and the exports read that stored state rather than the fields. Each file's stream
 * choice lives in sourceSelections_, which selectData, compareSeries, summary and session all
 * consult.
 */
#include "internal/ui/analysis/analysis_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "internal/analysis/csv_export.h"
#include "internal/analysis/export_file.h"
#include "internal/analysis/gis_export.h"
#include "internal/ui/dialogs/number_field.h"
#include "tervik/base/os_file.h"
#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"

namespace korvex::ui {
namespace {

// Reference names in the order of the reference choice: readOptions indexes this array and restore
// searches it, so both depend on the same order.
constexpr std::array<const char*, 4> kReferences{"average", "start", "end", "truth"};
// Quality values in the order of the quality choice. readOptions clamps the index to 0..5 before
// indexing, and restore falls back to index 0 when a saved value is not listed.
constexpr std::array<int, 6> kQualities{-1, 4, 5, 2, 3, 1};

// A date YYYY-MM-DD at 00:00 UTC.
std::optional<tervik::Time> parseDate(std::string_view s) {
  // Only the exact ten-character form passes; any other length or separator is refused before any
  // digit is read.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  // Reads n decimal digits starting at `at`; a sign, space or any other non-digit rejects the
  // whole date.
  auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  // The year must lie in the range Time accepts and the month in 1..12; only the lower bound of
  // the day is checked here, the upper bound comes from the month table below.
  if (!y || !m || !d || *y < tervik::Time::kFirstWholeYear || *y > tervik::Time::kLastWholeYear ||
      *m < 1 || *m > 12 || *d < 1) {
    return std::nullopt;
  }
  // February is listed with 29 days so one lookup serves every year; the 29th is then refused
  // separately outside leap years (divisible by 4 and not by 100, or divisible by 400).
  static constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  if (*d > kDays[static_cast<std::size_t>(*m - 1)] || (*m == 2 && *d == 29 && !leap)) return std::nullopt;
  return tervik::Time::Date(*y, *m, *d, 0, 0, 0, 0);
}

// The last path component only, used for the file box, the report heading and the compare labels.
std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Absolute and lexically clean, for comparing paths as texts.
std::string cleanPath(const std::string& path) {
  // When absolute() fails, the path is kept as given and still normalised, so "a/./b/../c" becomes
  // "a/c"; the comparison stays textual.
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) p = path;
  return p.lexically_normal().string();
}

bool isPOS(const std::string& path) { return source::detail::isPOSPath(path); }

// -1 when the value is missing, which callers store directly as "no selection".
int indexOf(const std::vector<std::string>& list, const std::string& value) {
  auto it = std::find(list.begin(), list.end(), value);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

bool posDeclaresEllipsoidal(const std::string& path) {
  if (!isPOS(path)) return false;
  // Opened without waiting and read only when it is a regular file.
  auto file = tervik::File::OpenForReading(path);
  if (!file) return false;
  auto info = file->Stat();
  if (!info || !info->regular) return false;
  // Only the first 16384 bytes are examined; a marker that lies beyond them is not seen.
  std::string head(16384, '\0');
  std::size_t got = 0;
  // Read may return fewer bytes than asked, so it loops. got is advanced before the error check,
  // which keeps the bytes of a short read that ends in an error.
  while (got < head.size()) {
    auto r = file->Read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(head.data()) + got, head.size() - got));
    got += r.n;
    if (r.err || r.n == 0) break;
  }
  head.resize(got);
  std::size_t at = 0;
  // Only the run of lines at the very start that begin with '%' is searched; the first line
  // without it ends the scan.
  while (at < head.size() && head[at] == '%') {
    const std::size_t end = head.find('\n', at);
    const std::string_view line(head.data() + at, (end == std::string::npos ? head.size() : end) - at);
    if (line.find("height=WGS84/ellipsoidal") != std::string_view::npos) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

// restore writes fields with this, so reading them back gives the same doubles the session held.
std::string exactNumber(double v) { return tervik::FormatFloat(v); }

tervik::Result<source::DatasetOptions> AnalysisModel::loadOptions() const {
  // Checked before the date, so a full session is refused whatever the date field holds.
  if (datasets_.size() >= kMaxAnalysisFiles) {
    return tervik::Fail(tervik::Error::New("up to 32 files per analysis session"));
  }
  source::DatasetOptions out;
  const std::string_view date = tervik::TrimSpace(fields.startDate);
  // An empty or all-space date leaves StartDate unset.
  if (!date.empty()) {
    auto day = parseDate(date);
    if (!day) return tervik::Fail(tervik::Error::New("UTC date: use YYYY-MM-DD or leave empty"));
    out.StartDate = *day;
  }
  if (fields.ellipsoidal) out.POSHeight = "ellipsoidal";
  // A window analyses whole recordings: the loader's own record limit is the only one.
  out.MaxRecords = 0;
  return out;
}

void AnalysisModel::addDataset(std::shared_ptr<const source::Dataset> data) {
  // A null dataset or a full list is ignored silently; otherwise the new file becomes the
  // selection, which resets the interval and recomputes.
  if (!data || datasets_.size() >= kMaxAnalysisFiles) return;
  datasets_.push_back(std::move(data));
  selectData(static_cast<int>(datasets_.size()) - 1);
}

const source::Dataset* AnalysisModel::dataset() const {
  // Null before the first file and whenever selected_ is out of range, for example after
  // selectData was given an index outside the list.
  if (selected_ < 0 || selected_ >= static_cast<int>(datasets_.size())) return nullptr;
  return datasets_[static_cast<std::size_t>(selected_)].get();
}

std::vector<std::string> AnalysisModel::fileNames() const {
  std::vector<std::string> out;
  for (const auto& d : datasets_) out.push_back(fileName(d->Path));
  return out;
}

std::vector<std::string> AnalysisModel::sourcesOf(int index) const {
  if (index < 0 || index >= static_cast<int>(datasets_.size())) return {};
  return datasets_[static_cast<std::size_t>(index)]->Sources();
}

std::string AnalysisModel::chosenSource(int index) const {
  // A stored choice wins even when that stream is no longer among the file's streams; without one,
  // the first stream is used, or "" when the file has none.
  auto it = sourceSelections_.find(index);
  if (it != sourceSelections_.end()) return it->second;
  std::vector<std::string> list = sourcesOf(index);
  return list.empty() ? std::string() : list.front();
}

ChartMode AnalysisModel::chartMode() const {
  // Values outside 0..3 fall back to Linked, so a chartMode of 7 draws the linked time charts.
  return fields.chartMode >= 0 && fields.chartMode <= 3 ? static_cast<ChartMode>(fields.chartMode)
                                                        : ChartMode::Linked;
}

void AnalysisModel::selectData(int index) {
  // selected_ is set before the check, so an invalid index leaves no file selected and the fields
  // untouched.
  selected_ = index;
  const source::Dataset* d = dataset();
  if (d == nullptr) return;
  sources_ = d->Sources();
  signalKeys_ = d->SignalKeys();
  // The remembered stream of this file is reselected; when it is not found, std::max turns -1 into
  // 0, the first stream.
  fields.source = sources_.empty() ? -1 : std::max(0, indexOf(sources_, chosenSource(index)));
  fields.signal = signalKeys_.empty() ? -1 : 0;
  options_ = analysis::DefaultOptions();
  options_.End = d->Duration;
  fields.from = "0";
  // The interval becomes the whole file, with To rounded to milliseconds: a duration of 125.4567 s
  // gives "125.457".
  fields.to = fmt::format("{:.3f}", d->Duration);
  cursor_ = 0;
  update();
}

tervik::Result<analysis::Options> AnalysisModel::readOptions() const {
  // The eight texts are parsed in this fixed order, and v is read back by position below; the
  // first field that fails to parse refuses the whole set.
  std::array<double, 8> v{};
  const std::array<const std::string*, 8> texts{&fields.lat, &fields.lon, &fields.height,
                                                &fields.from, &fields.to, &fields.gap,
                                                &fields.hLimit, &fields.vLimit};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto n = finiteNumber(tervik::TrimSpace(*texts[i]));
    if (!n) return tervik::Fail(tervik::Error::New("enter a number in every analysis field"));
    v[i] = *n;
  }
  if (fields.reference < 0 || fields.reference >= static_cast<int>(kReferences.size())) {
    return tervik::Fail(tervik::Error::New("select a reference"));
  }
  analysis::Options o = analysis::DefaultOptions();
  o.Lat = v[0];
  o.Lon = v[1];
  o.Height = v[2];
  o.Start = v[3];
  o.End = v[4];
  o.GapSeconds = v[5];
  o.HorizontalLimit = v[6];
  o.VerticalLimit = v[7];
  o.Reference = kReferences[static_cast<std::size_t>(fields.reference)];
  // An index of -1 or 9 is clamped to 0 or 5 before indexing, so the table is never read out of
  // range.
  const int q = std::clamp(fields.quality, 0, 5);
  o.Quality = kQualities[static_cast<std::size_t>(q)];
  // Validation runs last, on the fully assembled options.
  if (tervik::Error err = o.Validate()) return tervik::Fail(err);
  return o;
}

bool AnalysisModel::update() {
  const source::Dataset* d = dataset();
  // Without a file, nothing is touched and false is returned.
  if (d == nullptr) return false;
  auto o = readOptions();
  if (!o) {
    // A field error replaces the report through message_ and leaves the previous statistics in
    // result_.
    message_ = o.error().Text();
    return false;
  }
  message_.clear();
  options_ = *o;
  sourceKey_ = fields.source >= 0 && fields.source < static_cast<int>(sources_.size())
                   ? sources_[static_cast<std::size_t>(fields.source)]
                   : std::string();
  // Remembers this file's stream so that switching files and back, compareSeries and session keep
  // it.
  sourceSelections_[selected_] = sourceKey_;
  signalKey_ = fields.signal >= 0 && fields.signal < static_cast<int>(signalKeys_.size())
                   ? signalKeys_[static_cast<std::size_t>(fields.signal)]
                   : std::string();

  bool ok = true;
  // This refusal is kept only when ReferenceFile points past the loaded files, for example 2 with
  // two files loaded.
  tervik::Result<analysis::Result> r = tervik::Fail(tervik::Error::New("select a reference file"));
  if (advanced_.ReferenceFile < 0) {
    // A negative ReferenceFile means the static reference. A failure here still leaves ok true:
    // its text shows in the report, but update reports success.
    r = StreamStatistics(*d, sourceKey_, options_);
  } else if (advanced_.ReferenceFile < static_cast<int>(datasets_.size())) {
    r = TrajectoryStatistics(*d, sourceKey_, *datasets_[static_cast<std::size_t>(advanced_.ReferenceFile)],
                             advanced_.ReferenceSource, options_, advanced_);
    ok = r.has_value();
  } else {
    ok = false;
  }
  if (r) {
    result_ = std::move(*r);
    error_.clear();
  } else {
    result_.reset();
    error_ = r.error().Text();
  }
  // std::clamp requires low <= high, so the upper bound is never below Start: with Start 10 and
  // End 5 the cursor becomes 10.
  cursor_ = std::clamp(cursor_, options_.Start, std::max(options_.Start, options_.End));
  fields.replayTime = fmt::format("{:.3f}", cursor_);
  // Exports check this flag, so a failed trajectory comparison blocks them.
  updated_ = ok;
  return ok;
}

std::vector<std::string> AnalysisModel::statisticsLines() const {
  // Dereferences result_ without checking; reportLines calls it only when a result with selected
  // positions exists.
  const analysis::Result& r = *result_;
  std::vector<std::string> out;
  if (r.Options.Reference == "trajectory") {
    out.emplace_back("Error relative to selected trajectory (nearest epoch)");
  } else if (r.Options.Reference == "truth") {
    out.emplace_back("Absolute error (user truth)");
  } else {
    out.emplace_back("Relative dispersion");
  }
  out.push_back(fmt::format("Total {} \u00b7 valid {} \u00b7 selected {}", r.Total, r.Valid, r.Selected));
  out.push_back(fmt::format("Reference: {:.8f}, {:.8f}, {:.3f} m", r.ReferenceLLH[0], r.ReferenceLLH[1],
                            r.ReferenceLLH[2]));
  out.push_back(fmt::format("Mean E/N/U: {:.4f} / {:.4f} / {:.4f} m", r.Mean[0], r.Mean[1], r.Mean[2]));
  out.push_back(fmt::format("RMS E/N/U: {:.4f} / {:.4f} / {:.4f} m", r.RMSE[0], r.RMSE[1], r.RMSE[2]));
  out.push_back(fmt::format("Std E/N/U: {:.4f} / {:.4f} / {:.4f} m", r.StdDev[0], r.StdDev[1], r.StdDev[2]));
  out.push_back(fmt::format("H / |U| P95: {:.4f} / {:.4f} m", r.HorizontalP95, r.VerticalP95));
  // Fractions are stored as 0..1 and shown as percentages: 0.953 prints "95.30%".
  out.push_back(fmt::format("Fixed/sample {:.2f}% (all observations)", r.FixedSampleFraction * 100));
  // The optional lines appear only when the statistics produced those values.
  if (r.FixedTimeFraction) {
    out.push_back(fmt::format("Fixed/time {:.2f}% ({:.1f} s covered)", *r.FixedTimeFraction * 100,
                              r.CoveredSeconds));
  }
  out.push_back(fmt::format("Unknown gap duration {:.2f} s", r.GapSeconds));
  out.push_back(fmt::format("Endpoint drift E/N/U {:.4f} / {:.4f} / {:.4f} m", r.DriftENU[0], r.DriftENU[1],
                            r.DriftENU[2]));
  if (r.HorizontalExceedFraction) {
    out.push_back(fmt::format("H exceed {:.2f}%", *r.HorizontalExceedFraction * 100));
  }
  if (r.VerticalExceedFraction) out.push_back(fmt::format("V exceed {:.2f}%", *r.VerticalExceedFraction * 100));
  return out;
}

std::vector<std::string> AnalysisModel::reportLines() const {
  // A pending message replaces the whole report until the next successful update clears it.
  if (!message_.empty()) return {message_};
  const source::Dataset* d = dataset();
  if (d == nullptr) return {"Open a file to analyze all samples independently of the replay buffer."};
  std::vector<std::string> out{"FULL FILE \u2022 " + fileName(d->Path), d->TimeDomain,
                               fmt::format("Range {:.3f} .. {:.3f} s", options_.Start, options_.End), ""};
  if (!result_) {
    out.push_back(error_);
  } else if (result_->Selected == 0) {
    out.emplace_back("No valid positions selected");
  } else {
    for (std::string& line : statisticsLines()) out.push_back(std::move(line));
  }

  // Signal statistics use the same interval and gap threshold as the position statistics, whether
  // or not those succeeded.
  const analysis::SignalResult s =
      SignalStatistics(*d, signalKey_, options_.Start, options_.End, options_.GapSeconds);
  out.emplace_back();
  out.push_back(fmt::format("C/N0 reported {} \u00b7 valid {} ({:.1f}%)", s.Total, s.Valid, s.ValidFraction * 100));
  out.push_back(fmt::format("Mean {:.2f} \u00b7 P05 {:.2f} \u00b7 median {:.2f} \u00b7 P95 {:.2f} dB-Hz", s.Mean,
                            s.P05, s.Median, s.P95));
  out.push_back(fmt::format("Gaps {} / {:.2f} s", s.Gaps, s.GapSeconds));

  out.emplace_back();
  out.push_back(fmt::format("Cursor {:.3f} s", cursor_));
  // Taken from the result when there is one, because a trajectory comparison is reported as
  // "trajectory" in the result's options, and readOptions never sets that name.
  const std::string reference = result_ ? result_->Options.Reference : options_.Reference;
  // Convergence needs a truth or trajectory reference; with a hold set and any other reference,
  // the report says why no events appear.
  if (advanced_.Hold > 0 && reference != "truth" && reference != "trajectory") {
    out.emplace_back("Convergence inactive: select known truth or a trajectory.");
  }
  if (result_) {
    for (const analysis::ConvergenceEvent& e : analysis::Convergence(*result_, advanced_)) {
      out.push_back(fmt::format("{}: {:.3f} s, confirmed {:.3f} s, delay {:.3f} s", e.Kind, e.Start,
                                e.Confirmed, e.Delay));
    }
  }
  for (const EventLine& e : EventsFrom(*d, cursor_, 4)) {
    out.push_back(fmt::format("{:.3f} {} {}", e.elapsed, e.protocol, e.message));
  }
  for (const std::string& w : d->Warnings) {
    out.emplace_back();
    out.push_back(w);
  }
  out.emplace_back();
  out.emplace_back(
      "Click time plots: linked cursor. Shift+drag: interval. Gaps are not network-loss counts. "
      "Percentiles use linear interpolation; standard deviation uses n. Signal validity excludes "
      "unreported epochs.");
  return out;
}

double AnalysisModel::timeAt(double x) const {
  // Maps x linearly across the chart's left and right edges, clamped to the edges; the width is at
  // least 1 to avoid dividing by zero. With L 100, R 500 and x 300, f is 0.5, so an interval of
  // 0..60 s gives 30 s.
  const double f = std::clamp((x - chart_.L) / std::max<double>(chart_.R - chart_.L, 1), 0.0, 1.0);
  return options_.Start + (options_.End - options_.Start) * f;
}

bool AnalysisModel::press(double x, double y, bool shift) {
  const ChartMode mode = chartMode();
  // Only the time-chart modes take presses, and only inside the rectangle the painter last
  // reported.
  if (dataset() == nullptr || (mode != ChartMode::Linked && mode != ChartMode::Compare) ||
      !chart_.Contains(static_cast<float>(x), static_cast<float>(y))) {
    return false;
  }
  cursor_ = timeAt(x);
  fields.replayTime = fmt::format("{:.3f}", cursor_);
  dragStart_ = cursor_;
  // Shift starts an interval selection anchored at the pressed time; release ends it.
  drag_ = shift;
  return true;
}

bool AnalysisModel::release(double x) {
  if (!drag_) return false;
  drag_ = false;
  const double t = timeAt(x);
  // Either drag direction gives From <= To: dragging from 40 s back to 10 s sets From "10.000" and
  // To "40.000".
  fields.from = fmt::format("{:.3f}", std::min(t, dragStart_));
  fields.to = fmt::format("{:.3f}", std::max(t, dragStart_));
  update();
  return true;
}

tervik::Result<std::optional<ReplayJump>> AnalysisModel::seek() {
  const source::Dataset* d = dataset();
  // A .pos file gives success with no jump rather than an error, so the window stays open.
  if (d == nullptr || isPOS(d->Path)) return std::optional<ReplayJump>();
  auto t = finiteNumber(tervik::TrimSpace(fields.replayTime));
  if (!t || *t < 0 || *t > d->Duration) {
    return tervik::Fail(tervik::Error::New("seek time must be inside file duration"));
  }
  cursor_ = *t;
  // duration_cast truncates the seconds toward zero at Duration's resolution.
  ReplayJump jump{d->Path, std::chrono::duration_cast<tervik::Duration>(std::chrono::duration<double>(*t)), ""};
  constexpr std::string_view kNMEA = "NMEA / ";
  // Only a key of exactly "NMEA / " plus two characters sets the talker: "NMEA / GP" gives "GP";
  // every other key leaves it empty.
  if (sourceKey_.starts_with(kNMEA) && sourceKey_.size() == kNMEA.size() + 2) {
    jump.talker = sourceKey_.substr(kNMEA.size());
  }
  return std::optional<ReplayJump>(std::move(jump));
}

tervik::Error AnalysisModel::checkExportPath(const std::string& path,
                                             const std::vector<std::string>& inUse) const {
  // Inputs are matched both as lower-cased clean texts and through SameFilePath, so
  // "C:/Data/A.ubx" and "c:/data/a.ubx" count as the same file; files in use are matched through
  // SameFilePath only. No match gives an empty error.
  const std::string target = cleanPath(path);
  for (const auto& d : datasets_) {
    if (lower(cleanPath(d->Path)) == lower(target) || tervik::SameFilePath(target, d->Path)) {
      return tervik::Error::New("export cannot overwrite an input recording");
    }
  }
  for (const std::string& f : inUse) {
    if (tervik::SameFilePath(target, cleanPath(f))) {
      return tervik::Error::New("export cannot overwrite a file being recorded or replayed");
    }
  }
  return {};
}

tervik::Error AnalysisModel::exportReady() const {
  if (dataset() == nullptr) return tervik::Error::New("select a file first");
  // Prefers the computation's error and falls back to the field message, which is what the report
  // shows in that case.
  if (!updated_) return tervik::Error::New(error_.empty() ? message_ : error_);
  return {};
}

tervik::Error AnalysisModel::exportPositions(const std::string& path) const {
  if (tervik::Error err = exportReady()) return err;
  if (!result_ || result_->Selected == 0) return tervik::Error::New("no positions to export");
  const std::filesystem::path file(path);
  std::string extension = file.extension().string();
  // The extension is lower-cased, so "track.KML" is written as KML named "track"; any other
  // extension, or none, gives CSV.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string name = file.stem().string();
  return analysis::ExportFile(path, [&](tervik::Writer& w) {
    if (extension == ".geojson") return analysis::WriteGeoJSON(w, *result_);
    if (extension == ".kml") return analysis::WriteKML(w, *result_, name);
    if (extension == ".gpx") return analysis::WriteGPX(w, *result_, name);
    return analysis::WritePositions(w, *dataset(), *result_);
  });
}

tervik::Error AnalysisModel::exportSignals(const std::string& path) const {
  if (tervik::Error err = exportReady()) return err;
  return analysis::ExportFile(path, [&](tervik::Writer& w) {
    // Signals need no selected positions, only a successful last update.
    return analysis::WriteSignals(w, *dataset(), signalKey_, options_);
  });
}

tervik::Error AnalysisModel::exportSummary(const std::string& path, const analysis::BuildInfo& build) const {
  if (tervik::Error err = exportReady()) return err;
  const analysis::Summary s = summary(build);
  return analysis::ExportFile(path, [&](tervik::Writer& w) { return analysis::WriteSummary(w, s); });
}

tervik::Error AnalysisModel::saveSession(const std::string& path) const {
  if (tervik::Error err = exportReady()) return err;
  return analysis::ExportFile(path, [&](tervik::Writer& w) { return analysis::WriteSession(w, session()); });
}

std::vector<CompareSeries> AnalysisModel::compareSeries() const {
  std::vector<CompareSeries> out;
  for (std::size_t i = 0; i < datasets_.size(); ++i) {
    const source::Dataset& d = *datasets_[i];
    // Every file uses its own chosen stream but the current interval and filters. Files whose
    // stream is missing or whose statistics fail are skipped, so the compare chart may list fewer
    // files than are loaded.
    const std::string stream = chosenSource(static_cast<int>(i));
    if (indexOf(d.Sources(), stream) < 0) continue;
    auto r = StreamStatistics(d, stream, options_);
    if (!r) continue;
    // The label ends with the first 8 characters of the file's SHA256, which tells apart files of
    // the same name.
    out.push_back({fileName(d.Path) + " / " + stream + " / " + d.SHA256.substr(0, 8), std::move(*r)});
  }
  return out;
}

analysis::Summary AnalysisModel::summary(const analysis::BuildInfo& build) const {
  analysis::Result r;
  // Without a result, a bare result carrying the stream and options still records the settings in
  // the summary.
  if (result_) {
    r = *result_;
  } else {
    r.Source = sourceKey_;
    r.Options = options_;
  }
  // Needs a selected file; every export calls exportReady first, which ensures one.
  analysis::Summary s = analysis::NewSummary(*dataset(), r, signalKey_, build);
  if (chartMode() == ChartMode::Compare) {
    for (std::size_t i = 0; i < datasets_.size(); ++i) {
      const source::Dataset& d = *datasets_[i];
      // Unlike compareSeries, every loaded file is listed here, and a failure is kept as its error
      // text rather than skipped.
      analysis::ComparisonSummary c{d.Path, d.SHA256, chosenSource(static_cast<int>(i)), {}, {}};
      auto stats = StreamStatistics(d, c.Source, options_);
      if (stats) {
        c.Statistics = std::move(*stats);
      } else {
        c.Error = stats.error().Text();
      }
      s.Comparisons.push_back(std::move(c));
    }
  }
  s.Advanced = advanced_;
  if (result_) s.ConvergenceEvents = analysis::Convergence(*result_, advanced_);
  // The reference file's path and hash are recorded only when the index names a loaded file.
  if (advanced_.ReferenceFile >= 0 && advanced_.ReferenceFile < static_cast<int>(datasets_.size())) {
    const source::Dataset& ref = *datasets_[static_cast<std::size_t>(advanced_.ReferenceFile)];
    s.ReferencePath = ref.Path;
    s.ReferenceSHA256 = ref.SHA256;
  }
  s.Definitions["trajectory"] = analysis::kTrajectoryDefinition;
  s.Definitions["convergence"] = analysis::kConvergenceDefinition;
  return s;
}

analysis::SavedSession AnalysisModel::session() const {
  analysis::SavedSession s;
  for (std::size_t i = 0; i < datasets_.size(); ++i) {
    const source::Dataset& d = *datasets_[i];
    const int index = static_cast<int>(i);
    // The selected file takes its current stream from sourceKey_, which may be newer than its
    // stored choice; the other files use chosenSource.
    s.Files.push_back({d.Path, d.SHA256, index == selected_ ? sourceKey_ : chosenSource(index), d.LoadOptions});
  }
  s.Active = selected_;
  s.Source = sourceKey_;
  s.Signal = signalKey_;
  s.Options = options_;
  s.Cursor = cursor_;
  // Normalised through chartMode(), so an out-of-range field is saved as Linked.
  s.ChartMode = static_cast<int>(chartMode());
  s.Advanced = advanced_;
  return s;
}

void AnalysisModel::restore(std::vector<std::shared_ptr<const source::Dataset>> files,
                            const analysis::SavedSession& session) {
  // The stream choices are restored before selectData, so its chosenSource picks each file's saved
  // stream.
  sourceSelections_.clear();
  for (std::size_t i = 0; i < session.Files.size(); ++i) {
    sourceSelections_[static_cast<int>(i)] = session.Files[i].PositionSource;
  }
  // A session without advanced settings falls back to the defaults, and they are set before
  // selectData runs its first update.
  advanced_ = session.Advanced.value_or(analysis::DefaultAdvanced());
  datasets_ = std::move(files);
  selectData(session.Active);
  // A saved stream or signal missing from the file gives -1, that is, no selection.
  fields.source = indexOf(sources_, session.Source);
  fields.signal = indexOf(signalKeys_, session.Signal);
  const analysis::Options& o = session.Options;
  // A reference name not found in kReferences leaves -1, so the next update refuses with "select a
  // reference".
  fields.reference = -1;
  for (std::size_t i = 0; i < kReferences.size(); ++i) {
    if (o.Reference == kReferences[i]) fields.reference = static_cast<int>(i);
  }
  // An unknown quality value restores index 0.
  fields.quality = 0;
  for (std::size_t i = 0; i < kQualities.size(); ++i) {
    if (o.Quality == kQualities[i]) fields.quality = static_cast<int>(i);
  }
  fields.lat = exactNumber(o.Lat);
  fields.lon = exactNumber(o.Lon);
  fields.height = exactNumber(o.Height);
  fields.from = exactNumber(o.Start);
  fields.to = exactNumber(o.End);
  fields.gap = exactNumber(o.GapSeconds);
  fields.hLimit = exactNumber(o.HorizontalLimit);
  fields.vLimit = exactNumber(o.VerticalLimit);
  cursor_ = session.Cursor;
  fields.chartMode = session.ChartMode;
  // selectData already ran update with the reset fields; this run uses the restored ones.
  update();
}

}  // namespace korvex::ui
