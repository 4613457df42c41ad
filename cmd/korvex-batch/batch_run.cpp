/*
 * Runs one parsed batch command and returns its exit status. RunBatch sends PPK to runPPK, Analyze
 * to runAnalyze, and every other command (scan and rates) to runFramesCommand. The scan, rates and
 * analyze runners share one order: check the output target, load the input, build the whole report
 * as text in memory, then hand it to emit, which writes it in one go to `out` or to the output
 * file. Each run makes its own progressLines from the --progress option and passes it to the
 * analysis and to the PPK poller thread. PPK treats -o as a project folder and always prints its
 * JSON report to `out`.
 */
#include "cmd/korvex-batch/batch_run.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/analysis/csv_export.h"
#include "internal/analysis/export_file.h"
#include "internal/analysis/file_analysis.h"
#include "internal/analysis/gis_export.h"
#include "internal/analysis/message_rates.h"
#include "internal/analysis/stream_frames.h"
#include "internal/json/json_text.h"
#include "internal/ppk/base_store.h"
#include "internal/ppk/process_rover.h"
#include "internal/ppk/projects.h"
#include "internal/ppk/rtklib_tools.h"
#include "internal/source/dataset.h"
#include "tervik/base/file.h"
#include "tervik/base/os_file.h"
#include "tervik/base/string_writer.h"
#include "tervik/receiver/stream.h"

namespace korvex::batch {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Progress and notices as JSON lines on standard error, only when asked for; lines of concurrent
// writers never mix.
class progressLines {
 public:
  progressLines(std::FILE* err, bool enabled) : err_(err), enabled_(enabled) {}
  // A disabled instance drops every line. The lock keeps lines apart when the PPK poller thread
  // and the solver's report callback write at the same time. The flush makes each line visible at
  // once.
  void operator()(const Json& line) {
    if (!enabled_) return;
    std::lock_guard lock(mu_);
    // dump(-1) gives one compact line. The replace handler swaps invalid UTF-8, for example in a
    // path, for a replacement character instead of throwing.
    fmt::print(err_, "{}\n", line.dump(-1, ' ', false, Json::error_handler_t::replace));
    std::fflush(err_);
  }

 private:
  std::FILE* err_;
  bool enabled_;
  std::mutex mu_;
};

// Prints the message with the program prefix and returns exit status 1, so each runner can return
// the call directly.
int fail(std::FILE* err, std::string_view text) {
  fmt::print(err, "korvex-batch: {}\n", text);
  return 1;
}

// An absent value becomes JSON null, so the key still appears in the report.
Json optionalNumber(const std::optional<double>& v) {
  if (!v) return nullptr;
  return *v;
}

// Each gap becomes an object with its start, end and length in seconds. No gaps gives an empty
// array, not null.
Json gapsJSON(const std::vector<analysis::TimeGap>& gaps) {
  Json list = Json::array();
  for (const auto& g : gaps)
    list.push_back(Json{{"Start", g.Start}, {"End", g.End}, {"Seconds", g.Seconds}});
  return list;
}

// The identity of the file a report is about.
Json fileJSON(std::string_view command, const analysis::StreamFrames& d) {
  return Json{{"Version", std::string(kBatchFormat)},
              {"Command", std::string(command)},
              {"Path", d.Path},
              {"SHA256", d.SHA256},
              {"Bytes", d.Bytes},
              {"Duration", d.Duration},
              {"TimeDomain", d.TimeDomain}};
}

std::string scanReport(const analysis::StreamFrames& d, double gapSeconds) {
  // The gap limit is passed to ScanStream and also echoed in the report as GapLimit.
  const analysis::StreamScan scan = analysis::ScanStream(d, gapSeconds);
  Json j = fileJSON("scan", d);
  j["Frames"] = scan.Frames;
  j["Rejected"] = scan.Rejected;
  Json types = Json::array();
  for (const auto& t : scan.Types) {
    types.push_back(Json{{"Protocol", t.Protocol},
                         {"Message", t.Message},
                         {"Count", t.Count},
                         {"Bytes", t.Bytes},
                         {"Rate", optionalNumber(t.Rate)}});
  }
  j["Types"] = std::move(types);
  j["GapLimit"] = gapSeconds;
  j["Gaps"] = gapsJSON(scan.Gaps);
  // json::Text produces the final report text, which emit then writes.
  return json::Text(j);
}

std::string ratesReport(const analysis::StreamFrames& d) {
  Json j = fileJSON("rates", d);
  Json types = Json::array();
  // Builds one entry per protocol and message pair returned by MessageRates. Missing mean rates
  // and jitter become null.
  for (const auto& r : analysis::MessageRates(d)) {
    types.push_back(Json{{"Protocol", r.Protocol},
                         {"Message", r.Message},
                         {"Count", r.Count},
                         {"First", r.First},
                         {"Last", r.Last},
                         {"ExpectedInterval", r.ExpectedInterval},
                         {"MeanRate", optionalNumber(r.MeanRate)},
                         {"Jitter", optionalNumber(r.Jitter)},
                         {"LongestGap", r.LongestGap},
                         {"Gaps", gapsJSON(r.Gaps)}});
  }
  j["Types"] = std::move(types);
  return json::Text(j);
}

// Where the report goes: refused before any work when it would replace an input or, without
// --force, an existing file.
tervik::Error checkOutput(const BatchOptions& o, const std::vector<std::string>& inputs) {
  // Standard output needs no check.
  if (o.Output.empty()) return {};
  for (const std::string& input : inputs) {
    // Empty inputs, such as an unset reference file, are skipped. SameFilePath compares the output
    // with each input path.
    if (!input.empty() && tervik::SameFilePath(o.Output, input)) {
      return tervik::Errorf("output cannot overwrite an input file: {}", o.Output);
    }
  }
  // lstat does not follow symbolic links, so a link at the output path counts as existing even
  // when its target is missing.
  struct stat info {};
  if (!o.Force && ::lstat(o.Output.c_str(), &info) == 0) {
    return tervik::Errorf("output exists (use --force to replace it): {}", o.Output);
  }
  return {};
}

// For standard output, a short fwrite or a failed fflush counts as a failure, which also covers a
// closed pipe. For a file, ExportFile receives the whole text through one WriteAll. An existing
// file is kept unless --force is given.
tervik::Error emit(const BatchOptions& o, const std::string& text, std::FILE* out) {
  if (o.Output.empty()) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
      return tervik::Error::New("write standard output failed");
    }
    return {};
  }
  return analysis::ExportFile(
      o.Output,
      [&](tervik::Writer& w) {
        return tervik::receiver::WriteAll(
            w, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
      },
      o.Force ? tervik::Existing::Replace : tervik::Existing::Keep);
}

// Only --ellipsoidal changes the defaults, by declaring that POS heights are ellipsoidal.
source::DatasetOptions loadOptions(const BatchOptions& o) {
  source::DatasetOptions options;
  if (o.Ellipsoidal) options.POSHeight = "ellipsoidal";
  return options;
}

tervik::Result<std::string> analysisReport(const BatchOptions& o, const Environment& env,
                                           const source::Dataset& d,
                                           const source::Dataset* reference,
                                           progressLines& progress) {
  analysis::FileAnalysisRequest request;
  // A known point replaces the default whole-file options with a truth reference at the given
  // latitude, longitude and height.
  if (o.ReferencePoint) {
    analysis::Options options = analysis::WholeFileOptions(d);
    options.Reference = "truth";
    options.Lat = (*o.ReferencePoint)[0];
    options.Lon = (*o.ReferencePoint)[1];
    options.Height = (*o.ReferencePoint)[2];
    request.Options = options;
  }
  // A reference file switches to trajectory comparison. Epochs match by UTC unless --relative is
  // given, with Offset added to rover times and Tolerance as the largest allowed difference.
  if (reference != nullptr) {
    request.Advanced.ReferenceFile = 1;
    request.Advanced.UTC = !o.Relative;
    request.Advanced.Offset = o.Offset;
    request.Advanced.Tolerance = o.Tolerance;
    request.Reference = reference;
  }
  auto analysed = analysis::AnalyzeFile(d, request, env.Build);
  if (!analysed) return tervik::Fail(analysed.error());
  // A statistics error does not stop the run here; it only becomes a progress notice. A non-JSON
  // export still fails below if no rows remain.
  if (analysed->StatisticsError) {
    progress(Json{{"Notice", analysed->StatisticsError.Text()}});
  }
  const analysis::Result& result = analysed->Statistics;
  // The json export writes the summary, so it can succeed with no rows. The other formats need
  // positions.
  if (o.Export != "json" && result.Rows.empty()) {
    return tervik::Fail(tervik::Error::New("no positions to export"));
  }
  // For example "rover.ubx / " followed by the result source. This is used as the track name in
  // KML and GPX.
  const std::string name = fs::path(d.Path).filename().string() + " / " + result.Source;
  tervik::StringWriter w;
  tervik::Error err;
  // ParseBatchLine accepts only these five formats, so exactly one branch runs.
  if (o.Export == "json") err = analysis::WriteSummary(w, analysed->Summary);
  if (o.Export == "csv") err = analysis::WritePositions(w, d, result);
  if (o.Export == "geojson") err = analysis::WriteGeoJSON(w, result);
  if (o.Export == "kml") err = analysis::WriteKML(w, result, name);
  if (o.Export == "gpx") err = analysis::WriteGPX(w, result, name);
  if (err) return tervik::Fail(err);
  return std::move(w.text);
}

// scan and rates: the frames alone, read in one pass.
int runFramesCommand(const BatchOptions& o, const Environment& env, std::FILE* out,
                     std::FILE* err) {
  progressLines progress(err, o.Progress);
  // The output is checked before loading, so a refused target costs no work.
  if (tervik::Error e = checkOutput(o, {o.Input})) return fail(err, e.Text());
  progress(Json{{"Stage", "load"}, {"File", o.Input}});
  auto frames = analysis::ReadStreamFrames(env.Context, o.Input, loadOptions(o));
  if (!frames) return fail(err, fmt::format("{}: {}", o.Input, frames.error().Text()));
  progress(Json{{"Stage", "compute"}, {"File", o.Input}});
  // Only Scan and Rates reach this runner, so any other command gets the rate table.
  const std::string text =
      o.Command == Command::Scan ? scanReport(*frames, o.GapSeconds) : ratesReport(*frames);
  if (tervik::Error e = emit(o, text, out)) return fail(err, e.Text());
  progress(Json{{"Stage", "done"}, {"File", o.Input}});
  return 0;
}

int runAnalyze(const BatchOptions& o, const Environment& env, std::FILE* out, std::FILE* err) {
  progressLines progress(err, o.Progress);
  // Both the input and the reference file are protected. An empty reference path is skipped by
  // checkOutput.
  if (tervik::Error e = checkOutput(o, {o.Input, o.ReferenceFile})) return fail(err, e.Text());
  progress(Json{{"Stage", "load"}, {"File", o.Input}});
  auto dataset = source::LoadDataset(env.Context, o.Input, loadOptions(o));
  if (!dataset) return fail(err, fmt::format("{}: {}", o.Input, dataset.error().Text()));
  std::optional<source::Dataset> reference;
  if (!o.ReferenceFile.empty()) {
    progress(Json{{"Stage", "load"}, {"File", o.ReferenceFile}});
    auto loaded = source::LoadDataset(env.Context, o.ReferenceFile, loadOptions(o));
    if (!loaded) return fail(err, fmt::format("{}: {}", o.ReferenceFile, loaded.error().Text()));
    reference = std::move(*loaded);
  }
  progress(Json{{"Stage", "compute"}, {"File", o.Input}});
  // A null pointer means there is no reference file; a known point travels in the options instead.
  auto report = analysisReport(o, env, *dataset, reference ? &*reference : nullptr, progress);
  if (!report) return fail(err, fmt::format("{}: {}", o.Input, report.error().Text()));
  if (tervik::Error e = emit(o, *report, out)) return fail(err, e.Text());
  progress(Json{{"Stage", "done"}, {"File", o.Input}});
  return 0;
}

// The solution files of a project folder.
std::set<std::string> solutions(const fs::path& project) {
  std::set<std::string> names;
  std::error_code ec;
  // The error_code overload makes a missing solutions folder yield an empty set instead of
  // throwing.
  for (const auto& e : fs::directory_iterator(project / "solutions", ec)) {
    names.insert(e.path().string());
  }
  return names;
}

int runPPK(const BatchOptions& o, const Environment& env, std::FILE* out, std::FILE* err) {
  progressLines progress(err, o.Progress);
  // With ppk, -o is the project folder, and it is created here instead of being checked by
  // checkOutput.
  if (tervik::Error e = ppk::makeFolders(o.Output)) return fail(err, e.Text());
  std::vector<std::string> lines;
  // Each report line is kept for the final JSON and also echoed at once as a progress line.
  const ppk::Report report = [&](std::string_view line) {
    lines.emplace_back(line);
    progress(Json{{"Report", line}});
  };

  auto rover = ppk::importRawProjectFile(env.Context, o.Output, o.Rover);
  if (!rover) return fail(err, rover.error().Text());
  // The base and navigation files are imported against the rover. An empty navigation path is
  // skipped.
  for (const std::string& file : {o.Base, o.Navigation}) {
    if (file.empty()) continue;
    if (tervik::Error e = ppk::importRoverBase(env.Context, *rover, file, report)) {
      return fail(err, e.Text());
    }
  }
  // The project folder is two levels above the imported rover file.
  const fs::path project = fs::path(*rover).parent_path().parent_path();
  // Taking the set before solving lets the new solution be found afterwards as the path that was
  // not there before.
  const std::set<std::string> before = solutions(project);

  ppk::Progress solveProgress;
  std::atomic<bool> solving{true};
  std::jthread poller;
  if (o.Progress) {
    // Polls every 200 ms and prints only once solving has begun and the snapshot has changed, so
    // repeated identical counts are not printed.
    poller = std::jthread([&] {
      ppk::Progress::View last;
      while (solving) {
        const ppk::Progress::View now = solveProgress.Snapshot();
        if (now.begun && !(now == last)) {
          progress(Json{{"Progress", now.current}, {"Total", now.total}});
          last = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
  }
  const std::string toolDir = ppk::rtklibToolDirectory("", env.ProgramFolder);
  tervik::Error solved = ppk::processRoverPPK(env.Context, toolDir, *rover, report, solveProgress);
  // Clearing the flag and joining before any return keeps the poller from using solveProgress or
  // progress after they are gone. The join can wait up to one 200 ms sleep.
  solving = false;
  if (poller.joinable()) poller.join();
  if (solved) return fail(err, solved.Text());

  Json solution = nullptr;
  // If several new files appear, the last one in set order (by name) wins. If none appears,
  // Solution stays null.
  for (const std::string& path : solutions(project)) {
    if (!before.contains(path)) solution = path;
  }
  Json j{{"Version", std::string(kBatchFormat)},
         {"Command", "ppk"},
         {"Rover", *rover},
         {"Solution", solution},
         {"Report", lines}};
  const std::string text = json::Text(j);
  // The PPK report always goes to standard output, because -o names the project folder.
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    return fail(err, "write standard output failed");
  }
  return 0;
}

}  // namespace

int RunBatch(const BatchOptions& options, const Environment& env, std::FILE* out, std::FILE* err) {
  switch (options.Command) {
    case Command::PPK:
      return runPPK(options, env, out, err);
    case Command::Analyze:
      return runAnalyze(options, env, out, err);
    // Scan and Rates both fall through to this branch.
    default:
      return runFramesCommand(options, env, out, err);
  }
}

}  // namespace korvex::batch
