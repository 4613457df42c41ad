// Every real capture and solution file in testdata through dataset loading and the analysis
// exports, compared with the outputs kept in tests/dataset_exports: the dataset's identity and
// events, the summary JSON and positions CSV of every source (two option sets), one trajectory
// comparison, and the signal CSV and statistics of every signal key. Files that do not load keep
// their error text.
//
// The kept outputs are the SHA-256 of each text (digests.txt) and, for one small receiver log and
// one solution file, the whole texts, so that a difference there shows the lines that changed.
// To write them anew after an intended change of an export:
//   KORVEX_WRITE_DATASET_EXPORTS=1 ./korvex_dataset_realdata_test --gtest_filter='DatasetExports*'
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/analysis/csv_export.h"
#include "internal/analysis/json_fields.h"
#include "internal/analysis/summary.h"
#include "internal/analysis/trajectory.h"
#include "internal/json/json_text.h"
#include "internal/source/dataset.h"
#include "tervik/base/string_writer.h"
#include "tervik/crypto/sha256.h"
#include "tests/support/test_data.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = KORVEX_DATASET_EXPORTS;
// The files whose outputs are kept whole.
const std::vector<std::string> kWhole = {"nmea/pynmeagps_pygpsdata-mixed.log",
                                         "pos/matrtklib_kinematic_rover_1Hz_rtk.pos"};

using Outputs = std::map<std::string, std::string>;  // name -> text

std::string digest(const std::string& text) {
  tervik::SHA256 h;
  h.Add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return h.Hex();
}

// The text with the capture folder's absolute path written as "testdata", so that the outputs do
// not depend on where the repository lies.
std::string portable(std::string text) {
  const std::string root = fs::absolute(testing::TestDataRoot()).lexically_normal().string();
  for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
    text.replace(at, root.size(), "testdata");
  }
  return text;
}

std::string number(double v) { return fmt::format("{:.17g}", v); }

std::string identity(const source::Dataset& d) {
  std::string out = fmt::format("path {}\nsha256 {}\nbytes {}\nduration {}\ntime domain {}\n",
                                d.Path, d.SHA256, d.Bytes, number(d.Duration), d.TimeDomain);
  out += fmt::format("reference llh {} {} {}\n", d.POSReferenceLLH[0], d.POSReferenceLLH[1],
                     d.POSReferenceLLH[2]);
  for (const std::string& w : d.Warnings) out += "warning " + w + "\n";
  for (const std::string& s : d.Sources()) out += "source " + s + "\n";
  for (const std::string& k : d.SignalKeys()) out += "signal " + k + "\n";
  for (const source::StreamEvent& e : d.Events) {
    out += fmt::format("event {} {} {} {} {}\n", number(e.Elapsed), e.Protocol, e.Message,
                       e.Bytes, e.Rejected);
  }
  return out;
}

template <typename Write>
std::string written(Write write) {
  tervik::StringWriter w;
  if (tervik::Error err = write(w)) return "error: " + err.Text() + "\n" + w.text;
  return w.text;
}

// The statistics exports of one source under one set of options.
void positionOutputs(const source::Dataset& d, const std::string& source,
                     const analysis::Options& o, const std::string& name, Outputs& out) {
  auto result = analysis::Positions(d.Positions.at(source), o);
  if (!result) {
    out[name + " statistics"] = "error: " + result.error().Text() + "\n";
    return;
  }
  const std::vector<std::string> keys = d.SignalKeys();
  const std::string signal = keys.empty() ? std::string() : keys.front();
  out[name + " summary.json"] = written([&](tervik::Writer& w) {
    return analysis::WriteSummary(w, analysis::NewSummary(d, *result, signal));
  });
  out[name + " positions.csv"] =
      written([&](tervik::Writer& w) { return analysis::WritePositions(w, d, *result); });
}

Outputs datasetOutputs(const std::string& relative) {
  Outputs out;
  source::DatasetOptions options;
  options.POSHeight = "ellipsoidal";
  auto d = source::LoadDataset({}, testing::TestData(relative).string(), options);
  if (!d) {
    out[relative + " load"] = "error: " + d.error().Text() + "\n";
    return out;
  }
  out[relative + " dataset"] = identity(*d);
  for (const std::string& source : d->Sources()) {
    analysis::Options plain = analysis::DefaultOptions();
    plain.End = d->Duration;
    positionOutputs(*d, source, plain, relative + " " + source + " average", out);
    analysis::Options limited = plain;
    limited.Start = d->Duration / 4;
    limited.Reference = "start";
    limited.HorizontalLimit = 1;
    limited.VerticalLimit = 2;
    limited.GapSeconds = 1.5;
    positionOutputs(*d, source, limited, relative + " " + source + " start-limits", out);
  }
  analysis::Options all = analysis::DefaultOptions();
  all.End = d->Duration;
  for (const std::string& key : d->SignalKeys()) {
    const auto& rows = d->Signals.at(key);
    out[relative + " " + key + " signals.csv"] =
        written([&](tervik::Writer& w) { return analysis::WriteSignals(w, *d, key, all); });
    out[relative + " " + key + " signal statistics"] = json::Text(
        analysis::detail::signalResultJSON(analysis::Signals(rows, 0, d->Duration, 2)));
  }
  return out;
}

// The kinematic RTK solution against the reference trajectory of the same run.
Outputs trajectoryOutputs() {
  Outputs out;
  source::DatasetOptions options;
  options.POSHeight = "ellipsoidal";
  auto rover = source::LoadDataset(
      {}, testing::TestData("pos/matrtklib_kinematic_rover_1Hz_rtk.pos").string(), options);
  auto reference = source::LoadDataset(
      {}, testing::TestData("pos/matrtklib_kinematic_reference_1Hz.pos").string(), options);
  if (!rover || !reference) return out;
  analysis::Advanced advanced = analysis::DefaultAdvanced();
  advanced.UTC = false;
  advanced.Offset = 2;
  analysis::Options o = analysis::DefaultOptions();
  o.End = rover->Duration;
  auto result = analysis::DynamicPositions(rover->Positions.at("RTKLIB LLH"),
                                           reference->Positions.at("RTKLIB LLH"), o, advanced);
  if (!result) return out;
  out["trajectory positions.csv"] =
      written([&](tervik::Writer& w) { return analysis::WritePositions(w, *rover, *result); });
  out["trajectory summary.json"] = written([&](tervik::Writer& w) {
    return analysis::WriteSummary(w, analysis::NewSummary(*rover, *result, ""));
  });
  return out;
}

Outputs allOutputs() {
  std::vector<std::string> files;
  const fs::path root = testing::TestDataRoot();
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    files.push_back(entry.path().lexically_relative(root).generic_string());
  }
  std::sort(files.begin(), files.end());
  Outputs out = trajectoryOutputs();
  for (const std::string& f : files) out.merge(datasetOutputs(f));
  for (auto& [name, text] : out) text = portable(std::move(text));
  return out;
}

bool whole(const std::string& name) {
  return std::any_of(kWhole.begin(), kWhole.end(),
                     [&](const std::string& f) { return name.starts_with(f + " "); });
}

// A file name for an output kept whole.
std::string wholeFile(const std::string& name) {
  std::string file;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    file += plain ? c : '_';
  }
  return file;
}

std::map<std::string, std::string> readDigests() {
  std::map<std::string, std::string> digests;
  std::ifstream in(kFixtures / "digests.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 65) digests[line.substr(65)] = line.substr(0, 64);
  }
  return digests;
}

void writeFixtures(const Outputs& outputs) {
  fs::create_directories(kFixtures / "whole");
  std::ofstream digests(kFixtures / "digests.txt", std::ios::binary | std::ios::trunc);
  for (const auto& [name, text] : outputs) {
    digests << digest(text) << ' ' << name << '\n';
    if (whole(name)) {
      std::ofstream(kFixtures / "whole" / wholeFile(name), std::ios::binary | std::ios::trunc)
          << text;
    }
  }
}

TEST(DatasetExports, EveryRealFileGivesTheKeptOutputs) {
  const Outputs outputs = allOutputs();
  if (std::getenv("KORVEX_WRITE_DATASET_EXPORTS") != nullptr) {
    writeFixtures(outputs);
    GTEST_SKIP() << "wrote " << outputs.size() << " outputs to " << kFixtures;
  }
  const auto digests = readDigests();
  ASSERT_FALSE(digests.empty()) << "no kept outputs in " << kFixtures;
  std::vector<std::string> names;
  for (const auto& [name, text] : outputs) names.push_back(name);
  std::vector<std::string> kept;
  for (const auto& [name, d] : digests) kept.push_back(name);
  EXPECT_EQ(names, kept);
  for (const auto& [name, text] : outputs) {
    auto it = digests.find(name);
    if (it == digests.end()) continue;
    if (whole(name)) {
      EXPECT_EQ(text, testing::ReadFile(kFixtures / "whole" / wholeFile(name))) << name;
    }
    EXPECT_EQ(digest(text), it->second) << name;
  }
}

}  // namespace
}  // namespace korvex
