/*
 * Checks AnalysisModel end to end against recorded test files. Each test loads datasets through
 * source::LoadDataset and sets the model's text fields and advanced settings as the window would.
 * It then calls update and compares reportLines, result figures, exports and saved sessions with
 * values computed independently from the file text or written directly by the analysis library.
 * Fields are plain strings parsed on update, so refusals show up as report lines and a false
 * return. The trajectory tests share trajectoryModel, which pairs a kinematic rover with a
 * reference run through AdvancedForm, the same path the advanced dialog takes.
 */
#include "internal/ui/analysis/analysis_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <fmt/format.h>

#include "internal/analysis/csv_export.h"
#include "internal/analysis/gis_export.h"
#include "internal/analysis/saved_session.h"
#include "internal/ui/analysis/advanced_form.h"
#include "tervik/base/os_file.h"
#include "tervik/base/string_writer.h"
#include "tests/support/pos_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::ui {
namespace {

// Loads a test file into a shared immutable dataset; with ellipsoidal set, .pos heights are read
// as ellipsoidal. A failed load records a non-fatal test failure carrying the error text and
// returns nullptr, so the calling test keeps running with a null dataset.
std::shared_ptr<const source::Dataset> load(const std::string& relative, bool ellipsoidal = true) {
  source::DatasetOptions options;
  if (ellipsoidal) options.POSHeight = "ellipsoidal";
  auto d = source::LoadDataset({}, testing::TestData(relative).string(), options);
  EXPECT_TRUE(d) << relative << ": " << (d ? "" : d.error().Text());
  return d ? std::make_shared<const source::Dataset>(std::move(*d)) : nullptr;
}

// Whole-line equality, so a report line with extra text or a different rounding fails the match.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Builds failure messages only; every line, the last included, ends with a newline.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(AnalysisReport, KnownPointOffsetsAndFixFractionsMatchTheFileText) {
  AnalysisModel m;
  m.addDataset(load("rinex/matrtklib_static/rover_rtk.pos"));
  std::ifstream truthFile(testing::TestData("rinex/matrtklib_static/rover_position.txt"));
  testing::LLHLine truth;
  truthFile >> truth.lat >> truth.lon >> truth.h;
  // Reference 3 is the known-truth entry of the window's reference list; the truth coordinates are
  // formatted back into text because update parses the fields.
  m.fields.reference = 3;
  m.fields.lat = fmt::format("{}", truth.lat);
  m.fields.lon = fmt::format("{}", truth.lon);
  m.fields.height = fmt::format("{}", truth.h);
  ASSERT_TRUE(m.update());

  // The same figures from the file text: every line is valid and selected, Q=1 is a fix.
  const auto rows = testing::ReadPOSText("rinex/matrtklib_static/rover_rtk.pos");
  // Sums the ENU offset of every row from the truth and counts Q=1 rows; dividing by n gives the
  // means and the fix share the report must print, e.g. 90 fixed of 120 rows prints 75.00%.
  std::array<double, 3> sum{};
  int fixed = 0;
  for (const auto& [stamp, p] : rows) {
    const auto e = testing::ENU(truth, p);
    for (int i = 0; i < 3; ++i) sum[i] += e[i];
    fixed += p.q == 1;
  }
  const double n = static_cast<double>(rows.size());
  const std::vector<std::string> lines = m.reportLines();
  EXPECT_TRUE(hasLine(lines, "Absolute error (user truth)")) << joined(lines);
  // With no range, quality or limit filter, total, valid and selected all equal the row count.
  EXPECT_TRUE(hasLine(lines, fmt::format("Total {0} \u00b7 valid {0} \u00b7 selected {0}", rows.size())));
  EXPECT_TRUE(hasLine(lines, fmt::format("Mean E/N/U: {:.4f} / {:.4f} / {:.4f} m", sum[0] / n, sum[1] / n,
                                         sum[2] / n)))
      << joined(lines);
  EXPECT_TRUE(hasLine(lines, fmt::format("Fixed/sample {:.2f}% (all observations)", 100.0 * fixed / n)))
      << joined(lines);
  // The report rounds to four decimals, so the unrounded means are also checked numerically with a
  // tolerance.
  ASSERT_TRUE(m.result());
  EXPECT_NEAR(m.result()->Mean[0], sum[0] / n, 1e-6);
  EXPECT_NEAR(m.result()->Mean[2], sum[2] / n, 1e-6);
}

// The kinematic run against its reference trajectory, as the window's settings choose it.
AnalysisModel trajectoryModel() {
  AnalysisModel m;
  m.addDataset(load("pos/matrtklib_kinematic_reference_1Hz.pos"));
  m.addDataset(load("pos/matrtklib_kinematic_rover_1Hz_rtk.pos"));
  AdvancedForm form(m.advanced(), m.fileNames());
  // Form file 0 means no reference, so file 1 picks the first loaded dataset; the session test
  // confirms this as ReferenceFile 0.
  form.file = 1;
  form.setStreams(m.sourcesOf(0));
  form.stream = 0;
  form.utc = false;  // both files are GPST: matched on relative time, the rover 2 s later
  form.numbers[0] = "2";
  auto advanced = form.apply();
  EXPECT_TRUE(advanced) << advanced.error().Text();
  m.setAdvanced(*advanced);
  return m;
}

// The expected figures are fixed values for these two files. Restricting to RTK Fixed cuts the
// selection from 531 to 142 epochs and the 95th-percentile errors from tens of metres to
// decimetres.
TEST(AnalysisReport, TrajectoryFiguresAreTheLibrarys) {
  AnalysisModel m = trajectoryModel();
  std::vector<std::string> lines = m.reportLines();
  EXPECT_TRUE(hasLine(lines, "Error relative to selected trajectory (nearest epoch)")) << joined(lines);
  EXPECT_TRUE(hasLine(lines, "Total 531 \u00b7 valid 531 \u00b7 selected 531")) << joined(lines);
  EXPECT_TRUE(hasLine(lines, "H / |U| P95: 26.9851 / 47.2380 m")) << joined(lines);
  ASSERT_TRUE(m.result());
  EXPECT_NEAR(std::hypot(m.result()->RMSE[0], m.result()->RMSE[1]), 10.9577, 1e-4);
  EXPECT_NEAR(m.result()->RMSE[2], 18.1346, 1e-4);

  // Quality index 1 is RTK Fixed in the window's list; the change only takes effect after update.
  m.fields.quality = 1;  // RTK Fixed
  ASSERT_TRUE(m.update());
  lines = m.reportLines();
  EXPECT_TRUE(hasLine(lines, "Total 531 \u00b7 valid 531 \u00b7 selected 142")) << joined(lines);
  EXPECT_TRUE(hasLine(lines, "H / |U| P95: 0.1776 / 0.4448 m")) << joined(lines);

  // "None" returns to static statistics.
  AdvancedForm none(m.advanced(), m.fileNames());
  // Choosing file 0 in the form gives ReferenceFile -1, and the report heading returns to
  // dispersion statistics.
  none.file = 0;
  auto back = none.apply();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ReferenceFile, -1);
  m.setAdvanced(*back);
  EXPECT_TRUE(hasLine(m.reportLines(), "Relative dispersion"));
}

TEST(AnalysisFields, NumbersMustBeFiniteAndARefusalKeepsTheResult) {
  AnalysisModel m;
  m.addDataset(load("rinex/matrtklib_static/rover_rtk.pos"));
  ASSERT_TRUE(m.result());
  const std::int64_t selected = m.result()->Selected;
  // Each text is refused: empty, blank, non-finite spellings, an overflow (1e400) and a trailing
  // unit (2s). After every refusal, update returns false and the report becomes the single prompt
  // line, while result still holds the last good analysis with an unchanged Selected count.
  for (const char* text : {"", " ", "NaN", "nan", "Inf", "-inf", "+Infinity", "1e400", "2s"}) {
    m.fields.gap = text;
    EXPECT_FALSE(m.update()) << text;
    EXPECT_EQ(m.reportLines(), std::vector<std::string>{"enter a number in every analysis field"}) << text;
    ASSERT_TRUE(m.result());
    EXPECT_EQ(m.result()->Selected, selected);
  }
  // Surrounding spaces are accepted in an analysis field, unlike the advanced fields, where " 1"
  // is refused below.
  m.fields.gap = " 2 ";
  m.fields.reference = -1;
  EXPECT_FALSE(m.update());
  EXPECT_EQ(m.message(), "select a reference");
  m.fields.reference = 0;
  EXPECT_TRUE(m.update());

  AdvancedForm form(m.advanced(), m.fileNames());
  for (const char* text : {"NaN", "Inf", "-Inf", "", " 1"}) {
    form.numbers[1] = text;
    auto r = form.apply();
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().Text(), "enter finite numbers in the advanced fields") << text;
  }
  form.numbers[1] = "0.1";
  form.file = 1;  // a reference file without a stream
  form.setStreams({});
  auto r = form.apply();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "select a reference position stream");
}

TEST(AnalysisLoad, DatesAndTheFileLimit) {
  AnalysisModel m;
  // Pairs of input text and whether loadOptions must accept it. Empty is allowed and surrounding
  // spaces are trimmed. Dates must be real calendar days in strict YYYY-MM-DD: 2024-02-29 is a
  // leap day and passes, 2023-02-29 and 2024-04-31 do not.
  const std::vector<std::pair<std::string, bool>> dates{
      {"", true},           {" 2024-02-29 ", true}, {"2024-13-01", false}, {"2023-02-29", false},
      {"2024-04-31", false}, {"24-01-01", false},   {"2024/01/01", false}, {"2024-1-01x", false}};
  for (const auto& [text, ok] : dates) {
    m.fields.startDate = text;
    auto o = m.loadOptions();
    EXPECT_EQ(o.has_value(), ok) << text;
    if (!ok && !o) {
      EXPECT_EQ(o.error().Text(), "UTC date: use YYYY-MM-DD or leave empty");
    }
  }
  m.fields.startDate = "2024-02-29";
  // An accepted date becomes midnight of that day.
  EXPECT_EQ(m.loadOptions()->StartDate.UnixNano(), tervik::Time::Date(2024, 2, 29, 0, 0, 0, 0).UnixNano());

  auto d = load("rinex/matrtklib_static/rover_rtk.pos");
  // loadOptions checks the limit before a load starts: with kMaxAnalysisFiles datasets loaded it
  // refuses. addDataset ignores one more, so the count stays at the limit.
  for (std::size_t i = 0; i < kMaxAnalysisFiles; ++i) m.addDataset(d);
  auto refused = m.loadOptions();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "up to 32 files per analysis session");
  m.addDataset(d);
  EXPECT_EQ(m.datasets().size(), kMaxAnalysisFiles);
}

TEST(AnalysisCursor, ShiftDragSelectsTheIntervalEitherWay) {
  AnalysisModel m;
  m.addDataset(load("pos/matrtklib_kinematic_rover_1Hz_rtk.pos"));
  const double duration = m.options().End;
  ASSERT_GT(duration, 40);
  // The chart rectangle is left, top, right, bottom: x maps time linearly over 400 pixels from
  // x=100, and y=150 falls below the bottom edge at 100.
  m.setChart({100, 0, 500, 100});
  auto x = [&](double t) { return 100 + t / duration * 400; };
  // A shift press at 40 s sets the replay time and starts a drag. Releasing at 25 s stores the
  // interval in ascending order, From 25 and To 40, whichever way the drag went.
  ASSERT_TRUE(m.press(x(40), 50, true));
  EXPECT_EQ(m.fields.replayTime, "40.000");
  ASSERT_TRUE(m.release(x(25)));
  EXPECT_EQ(m.fields.from, "25.000");
  EXPECT_EQ(m.fields.to, "40.000");
  EXPECT_DOUBLE_EQ(m.options().Start, 25);
  // Outside the charts, or in the histogram mode, a press does nothing.
  EXPECT_FALSE(m.press(x(30), 150, false));
  m.fields.chartMode = 1;
  EXPECT_FALSE(m.press(x(30), 50, false));
}

TEST(AnalysisSeek, OnlyLogsAndOnlyInsideTheirDuration) {
  AnalysisModel m;
  m.addDataset(load("pos/matrtklib_kinematic_rover_1Hz_rtk.pos"));
  m.fields.replayTime = "10";
  // A .pos file cannot be replayed, so seek succeeds with an empty optional rather than an error.
  auto pos = m.seek();
  ASSERT_TRUE(pos);
  EXPECT_FALSE(*pos);

  AnalysisModel log;
  log.addDataset(load("nmea/gpsd_nmea-rtk.log", false));
  const double duration = log.dataset()->Duration;
  // Past the end, negative and NaN times all get the same refusal.
  for (const std::string& text : {fmt::format("{}", duration + 1), std::string("-1"), std::string("NaN")}) {
    log.fields.replayTime = text;
    auto r = log.seek();
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().Text(), "seek time must be inside file duration");
  }
  log.fields.replayTime = "1.5";
  auto jump = log.seek();
  ASSERT_TRUE(jump && *jump);
  EXPECT_EQ((*jump)->path, log.dataset()->Path);
  // 1.5 s becomes a 1500 ms jump into the same file, and the model's cursor follows it.
  EXPECT_EQ((*jump)->at, std::chrono::milliseconds(1500));
  EXPECT_EQ(log.cursor(), 1.5);
  // The talker is compared only when the source key has the form "NMEA / " plus two characters.
  if (log.sourceKey().starts_with("NMEA / ") && log.sourceKey().size() == 9) {
    EXPECT_EQ((*jump)->talker, log.sourceKey().substr(7));
  }
}

TEST(AnalysisExport, RefusesInputsAndFilesInUse) {
  testing::TempDir dir;
  const std::string input = dir.File("rover.pos");
  std::filesystem::copy_file(testing::TestData("pos/matrtklib_kinematic_rover_1Hz_rtk.pos"), input);
  source::DatasetOptions options;
  options.POSHeight = "ellipsoidal";
  auto d = source::LoadDataset({}, input, options);
  ASSERT_TRUE(d);
  AnalysisModel m;
  m.addDataset(std::make_shared<const source::Dataset>(std::move(*d)));

  const std::string linked = dir.File("link.pos");
  std::filesystem::create_hard_link(input, linked);
  const std::string recording = dir.File("recording.log");
  std::ofstream(recording) << "$GPGGA";
  const std::string recordingLink = dir.File("recording-link.log");
  std::filesystem::create_hard_link(recording, recordingLink);
  struct Case {
    std::string path, want;
  };
  const std::string inputText = "export cannot overwrite an input recording";
  const std::string inUseText = "export cannot overwrite a file being recorded or replayed";
  // The check compares file identity, not spelling. The input itself, a path that reaches it
  // through a nonexistent ./sub/.. and a hard link to it are all refused as inputs. A hard link to
  // the recording in use is refused as in use, and a new file is accepted.
  for (const Case& c : std::vector<Case>{{input, inputText},
                                         {dir.File("./sub/../rover.pos"), inputText},
                                         {linked, inputText},
                                         {recordingLink, inUseText},
                                         {dir.File("out.csv"), ""}}) {
    const tervik::Error err = m.checkExportPath(c.path, {recording});
    EXPECT_EQ(err ? err.Text() : "", c.want) << c.path;
  }

  // An export writes the library's text; a refused one leaves nothing behind.
  ASSERT_FALSE(m.exportPositions(dir.File("out.csv")));
  tervik::StringWriter want;
  ASSERT_FALSE(analysis::WritePositions(want, *m.dataset(), *m.result()));
  EXPECT_EQ(testing::ReadFile(dir.File("out.csv")), want.text);
  // Map tracks by the name's extension, any case.
  const struct {
    std::string file;
    std::function<tervik::Error(tervik::Writer&)> write;
  } maps[] = {
      {"track.geojson", [&](tervik::Writer& w) { return analysis::WriteGeoJSON(w, *m.result()); }},
      {"track.KML", [&](tervik::Writer& w) { return analysis::WriteKML(w, *m.result(), "track"); }},
      {"track.gpx", [&](tervik::Writer& w) { return analysis::WriteGPX(w, *m.result(), "track"); }},
  };
  for (const auto& c : maps) {
    ASSERT_FALSE(m.exportPositions(dir.File(c.file))) << c.file;
    tervik::StringWriter track;
    ASSERT_FALSE(c.write(track));
    EXPECT_EQ(testing::ReadFile(dir.File(c.file)), track.text) << c.file;
  }
  // A range far beyond the file selects nothing. The export is then refused before any file is
  // created.
  m.fields.from = "1e9";
  m.fields.to = "2e9";
  m.update();
  EXPECT_EQ(m.exportPositions(dir.File("none.csv")).Text(), "no positions to export");
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.csv")));
}

TEST(AnalysisSession, ReopensIdentically) {
  testing::TempDir dir;
  AnalysisModel m = trajectoryModel();
  m.fields.chartMode = 3;
  m.fields.quality = 2;
  m.fields.from = "10.25";
  m.fields.to = "400";
  m.fields.hLimit = "0.1";
  // Non-default chart mode, quality, range and limit, plus the reference from trajectoryModel, all
  // have to survive the round trip.
  ASSERT_TRUE(m.update());
  const std::string path = dir.File("session.json");
  ASSERT_FALSE(m.saveSession(path));

  auto file = tervik::File::OpenForReading(path);
  ASSERT_TRUE(file);
  // ReadSession yields the datasets and the saved settings as a pair; restore rebuilds a fresh
  // model from both.
  auto read = analysis::ReadSession({}, *file);
  ASSERT_TRUE(read) << read.error().Text();
  std::vector<std::shared_ptr<const source::Dataset>> files;
  for (source::Dataset& d : read->first) files.push_back(std::make_shared<const source::Dataset>(std::move(d)));
  AnalysisModel again;
  again.restore(std::move(files), read->second);
  EXPECT_EQ(again.reportLines(), m.reportLines());
  EXPECT_EQ(again.selected(), m.selected());
  EXPECT_EQ(again.fields.chartMode, 3);
  EXPECT_EQ(again.fields.quality, 2);
  EXPECT_EQ(again.fields.from, "10.25");
  EXPECT_EQ(again.advanced().ReferenceFile, 0);

  // The summary in compare mode lists every loaded file.
  EXPECT_EQ(again.summary({}).Comparisons.size(), 2u);
}

}  // namespace
}  // namespace korvex::ui
