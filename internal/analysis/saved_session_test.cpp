#include "internal/analysis/saved_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/analysis/session_paths.h"
#include "internal/analysis/statistics.h"
#include "tervik/base/string_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::analysis {
namespace {

namespace fs = std::filesystem;

class stringReader final : public tervik::Reader {
 public:
  explicit stringReader(std::string text) : text_(std::move(text)) {}
  tervik::IOResult Read(std::span<std::uint8_t> buf) override {
    if (at_ == text_.size()) return {0, tervik::ErrEOF};
    std::size_t n = std::min(buf.size(), text_.size() - at_);
    std::copy_n(text_.data() + at_, n, reinterpret_cast<char*>(buf.data()));
    at_ += n;
    return {n, {}};
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

// Two real solution files copied into a folder of their own, and a session over them.
class SavedSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rover_ = copy("pos/matrtklib_kinematic_rover_1Hz_rtk.pos");
    reference_ = copy("pos/matrtklib_kinematic_reference_1Hz.pos");
    source::DatasetOptions options;
    options.POSHeight = "ellipsoidal";
    for (const std::string& path : {rover_, reference_}) {
      auto d = source::LoadDataset({}, path, options);
      ASSERT_TRUE(d) << d.error().Text();
      session_.Files.push_back(SessionFile{path, d->SHA256, "RTKLIB LLH", options});
    }
    session_.Source = "RTKLIB LLH";
    session_.Options = DefaultOptions();
    session_.Options.End = 1228;
    session_.Cursor = 600;
    session_.ChartMode = 2;
    Advanced a = DefaultAdvanced();
    a.UTC = false;
    a.Offset = 2;
    a.ReferenceFile = 1;
    a.ReferenceSource = "RTKLIB LLH";
    session_.Advanced = a;
  }
  std::string copy(const std::string& relative) {
    fs::path to = dir_.path() / fs::path(relative).filename();
    fs::copy_file(korvex::testing::TestData(relative), to);
    return to.string();
  }

  std::string written(const SavedSession& s) {
    tervik::StringWriter out;
    EXPECT_FALSE(WriteSession(out, s));
    return out.text;
  }

  tervik::Result<std::pair<std::vector<source::Dataset>, SavedSession>> read(const std::string& text) {
    stringReader in(text);
    return ReadSession({}, in);
  }

  korvex::testing::TempDir dir_;
  std::string rover_, reference_;
  SavedSession session_;
};

TEST_F(SavedSessionTest, ReopensToIdenticalResults) {
  std::string text = written(session_);
  auto j = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(j["Version"], "Korvex-analysis-1");
  EXPECT_EQ(j["Files"][0]["Options"]["StartDate"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(j.begin().key(), "Version");

  auto reopened = read(text);
  ASSERT_TRUE(reopened) << reopened.error().Text();
  auto& [datasets, s] = *reopened;
  ASSERT_EQ(datasets.size(), 2u);
  EXPECT_EQ(s.Cursor, 600);
  EXPECT_EQ(s.ChartMode, 2);
  ASSERT_TRUE(s.Advanced);
  EXPECT_EQ(s.Advanced->Offset, 2);
  EXPECT_EQ(s.Options.End, 1228);
  EXPECT_TRUE(s.Files[0].Options.StartDate.IsZero());
  EXPECT_EQ(written(s), text);

  // The statistics of the reopened files equal those of a fresh load.
  source::DatasetOptions options;
  options.POSHeight = "ellipsoidal";
  auto fresh = source::LoadDataset({}, rover_, options);
  auto a = Positions(fresh->Positions.at("RTKLIB LLH"), s.Options);
  auto b = Positions(datasets[0].Positions.at("RTKLIB LLH"), s.Options);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Mean, b->Mean);
  EXPECT_EQ(a->HorizontalP95, b->HorizontalP95);
  EXPECT_EQ(a->ReferenceLLH, b->ReferenceLLH);
}

TEST_F(SavedSessionTest, DetectsAChangedInput) {
  std::string text = written(session_);
  {
    std::ofstream out(reference_, std::ios::app);
    out << "\n";  // one more byte: the same records, a different file
  }
  auto reopened = read(text);
  ASSERT_FALSE(reopened);
  EXPECT_EQ(reopened.error().Text(), "source file changed: " + reference_);
}

TEST_F(SavedSessionTest, RefusesInvalidSessions) {
  struct Case {
    void (*change)(nlohmann::ordered_json&);
    std::string want;
  } cases[] = {
      {[](nlohmann::ordered_json& j) { j["Extra"] = 1; }, "json: unknown field \"Extra\""},
      {[](nlohmann::ordered_json& j) { j["Options"]["Colour"] = 1; }, "json: unknown field \"Colour\""},
      {[](nlohmann::ordered_json& j) { j["Version"] = "Korvex-analysis-2"; },
       "invalid or unsupported analysis session"},
      {[](nlohmann::ordered_json& j) { j["Files"] = nlohmann::ordered_json::array(); },
       "invalid or unsupported analysis session"},
      {[](nlohmann::ordered_json& j) {
         auto file = j["Files"][0];
         j["Files"] = nlohmann::ordered_json::array();
         for (int i = 0; i < 33; ++i) j["Files"].push_back(file);
       },
       "invalid or unsupported analysis session"},
      {[](nlohmann::ordered_json& j) { j["ChartMode"] = 4; }, "invalid or unsupported analysis session"},
      {[](nlohmann::ordered_json& j) { j["Active"] = 2; }, "invalid or unsupported analysis session"},
      {[](nlohmann::ordered_json& j) { j["Options"]["Quality"] = -2; }, "invalid quality filter"},
      {[](nlohmann::ordered_json& j) { j["Advanced"]["ReferenceFile"] = 2; },
       "invalid trajectory file index"},
      {[](nlohmann::ordered_json& j) { j["Files"][0]["PositionSource"] = "NMEA / GP"; },
       "saved position stream is absent"},
      {[](nlohmann::ordered_json& j) { j["Cursor"] = 1228.5; },
       "session cursor is outside selected range"},
      {[](nlohmann::ordered_json& j) { j["Source"] = "NMEA / GN"; }, "saved active source is absent"},
      {[](nlohmann::ordered_json& j) { j["Signal"] = "NMEA / GP / 05 / GSV ?"; },
       "saved signal is absent"},
      {[](nlohmann::ordered_json& j) { j["Advanced"]["ReferenceSource"] = "NMEA / GN"; },
       "saved reference stream is absent"},
  };
  const std::string text = written(session_);
  for (const Case& c : cases) {
    auto j = nlohmann::ordered_json::parse(text);
    c.change(j);
    auto reopened = read(j.dump());
    ASSERT_FALSE(reopened) << c.want;
    EXPECT_EQ(reopened.error().Text(), c.want);
  }
  auto garbage = read("{\"Version\": ");
  ASSERT_FALSE(garbage);
  EXPECT_THAT(garbage.error().Text(), ::testing::StartsWith("json: "));
}

TEST_F(SavedSessionTest, OpensOnlyRegularFiles) {
  std::string fifo = dir_.File("named.pos");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SavedSession s = session_;
    s.Files[1].Path = path;
    auto reopened = read(written(s));
    ASSERT_FALSE(reopened) << path;
    EXPECT_EQ(reopened.error().Text(), "select a regular file");
  }
}

TEST(SessionPaths, WindowsNetworkAndDevicePaths) {
  for (const char* path : {"\\\\host\\share\\run.pos", "\\\\?\\C:\\run.pos", "\\\\.\\COM3",
                           "//host/share/run.pos", "\\/?/C:/x"}) {
    EXPECT_TRUE(IsWindowsNetworkOrDevicePath(path)) << path;
  }
  for (const char* path : {"C:\\runs\\run.pos", "\\runs\\run.pos", "/home/u/run.pos", "run.pos", ""}) {
    EXPECT_FALSE(IsWindowsNetworkOrDevicePath(path)) << path;
  }
  EXPECT_FALSE(NeedsPathConfirmation("//host/share/run.pos"));  // not a Windows build
}

}  // namespace
}  // namespace korvex::analysis
