#include "internal/config/config_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "internal/config/app_ini.h"
#include "tervik/base/os_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::config {
namespace {

namespace fs = std::filesystem;

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    paths_ = {(dir_ / "korvex.ini").string(), (dir_ / "VORNHALT/Korvex/app.json").string()};
  }

  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}));
  }

  korvex::testing::TempDir tmp_;
  fs::path dir_ = tmp_.path();
  ConfigPaths paths_;
};

TEST_F(ConfigFile, FirstStartWritesTheDefaults) {
  auto c = loadAppConfig(paths_);
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_EQ(*c, defaultAppConfig());
  EXPECT_EQ(slurp(paths_.INI), encodeAppINI(defaultAppConfig()));
  EXPECT_EQ(entries(), 1u);  // no temporary file left

  // The next start reads the file rather than writing it again.
  put(paths_.INI, "[serial]\nport=/dev/ttyS4\n");
  EXPECT_EQ(loadAppConfig(paths_)->Serial.Port, "/dev/ttyS4");
}

TEST_F(ConfigFile, FirstStartMigratesTheLegacyFileOnce) {
  put(paths_.Legacy, R"({"dev_type": "tcpcli", "tcpcli": {"host": "10.1.1.1", "port": 9000},
                         "correction": {"password": "pw", "username": "u"}})");
  auto c = loadAppConfig(paths_);
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_EQ(c->TCPCLI.Host, "10.1.1.1");
  const std::string ini = slurp(paths_.INI);
  EXPECT_NE(ini.find("host=\"10.1.1.1\""), std::string::npos);
  EXPECT_EQ(ini.find("pw"), std::string::npos);

  // With the INI in place the legacy file is no longer read, even when it breaks.
  put(paths_.Legacy, "{");
  EXPECT_TRUE(loadAppConfig(paths_));
}

TEST_F(ConfigFile, LoadFailures) {
  put(paths_.Legacy, R"({"ui": {"scale": 7}})");
  auto c = loadAppConfig(paths_);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text(), "migrate " + paths_.Legacy + ": scale must be 0 (monitor DPI) or 1..3");
  EXPECT_FALSE(fs::exists(paths_.INI));

  put(paths_.INI, "");
  c = loadAppConfig(paths_);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text(), "read " + paths_.INI + ": configuration contains no settings");

  auto missing = readAppConfig((dir_ / "none.ini").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(tervik::Is(missing.error(), tervik::ErrNotExist)) << missing.error().Text();

  // Another instance created the file between the read and the write: its file is kept and read.
  put(paths_.INI, "[ui]\nscale=2\n");
  tervik::Error err = publishAppConfig(paths_.INI, false, defaultAppConfig());
  ASSERT_TRUE(err);
  EXPECT_TRUE(tervik::Is(err, tervik::ErrExist)) << err.Text();
  EXPECT_EQ(slurp(paths_.INI), "[ui]\nscale=2\n");
}

// A file damaged on disk (binary junk, cut short in the middle of a value) or one that cannot be
// read at all: start-up reports it in words and neither migrates, replaces nor saves over it.
TEST_F(ConfigFile, ADamagedOrUnreadableFileIsReportedAndLeftAsItIs) {
  const std::string ini = encodeAppINI(defaultAppConfig());
  const std::size_t cut = ini.find("dev_type=\"se") + 12;  // inside a quoted value
  ASSERT_LT(cut, ini.size());
  const std::string junk = korvex::testing::ReadTestData("rtcm3/pyrtcm_NTRIP-USCL00CHL0.log");
  ASSERT_FALSE(junk.empty());
  struct Case {
    const char* name;
    std::string text;  // the file's content; empty: a folder stands where the file should be
    std::string want;  // the start-up error
  };
  const Case cases[] = {
      {"binary junk", junk, "read " + paths_.INI + ": configuration must use UTF-8"},
      {"cut short", ini.substr(0, cut), "read " + paths_.INI + ": line 3: invalid value for dev_type"},
      {"a folder", "", "read " + paths_.INI + ": is a directory"},
  };
  put(paths_.Legacy, R"({"dev_type": "tcpcli"})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(paths_.INI);
    if (c.text.empty()) {
      fs::create_directories(paths_.INI);
    } else {
      put(paths_.INI, c.text);
    }
    auto loaded = loadAppConfig(paths_);
    ASSERT_FALSE(loaded);
    const std::string err = loaded.error().Text();
    EXPECT_EQ(err, c.want);
    AppConfig next = defaultAppConfig();
    next.UI.Scale = 2;
    const tervik::Error saved = saveChangedAppConfig(paths_.INI, defaultAppConfig(), next);
    EXPECT_EQ(saved.Text(), "save " + paths_.INI + ": " + err);
    if (c.text.empty()) {
      EXPECT_TRUE(fs::is_directory(paths_.INI));
    } else {
      EXPECT_TRUE(slurp(paths_.INI) == c.text);
    }
    EXPECT_EQ(entries(), 2u);  // the INI and the legacy folder: no temporary file left
  }
}

TEST_F(ConfigFile, SavesOnlyChangesAndNeverThePassword) {
  const AppConfig loaded = *loadAppConfig(paths_);
  const std::string before = slurp(paths_.INI);

  // Only the password differs: nothing is read or written, even when the file is gone.
  AppConfig next = loaded;
  next.Correction.Password = "secret";
  fs::remove(paths_.INI);
  EXPECT_FALSE(saveChangedAppConfig(paths_.INI, loaded, next));
  EXPECT_FALSE(fs::exists(paths_.INI));
  put(paths_.INI, before);

  next.Correction.Mountpoint = "BASE1";
  ASSERT_FALSE(saveChangedAppConfig(paths_.INI, loaded, next));
  const std::string saved = slurp(paths_.INI);
  EXPECT_NE(saved.find("mountpoint=\"BASE1\""), std::string::npos);
  EXPECT_EQ(saved.find("secret"), std::string::npos);
  auto back = readAppConfig(paths_.INI);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Correction.Password, "");
  EXPECT_EQ(entries(), 1u);

  // The remembered record (with its password) compares equal to the file without it.
  AppConfig again = next;
  again.UI.Scale = 2;
  EXPECT_FALSE(saveChangedAppConfig(paths_.INI, next, again));
  EXPECT_EQ(readAppConfig(paths_.INI)->UI.Scale, 2);
}

TEST_F(ConfigFile, RefusesToOverwriteAFileChangedOnDisk) {
  const AppConfig loaded = *loadAppConfig(paths_);
  const std::string edited = "[serial]\nport=/dev/ttyS9\n";
  put(paths_.INI, edited);
  AppConfig next = loaded;
  next.UI.FitVertical = true;
  const tervik::Error err = saveChangedAppConfig(paths_.INI, loaded, next);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "save " + paths_.INI +
                            ": configuration changed on disk; restart korvex before saving settings");
  EXPECT_EQ(slurp(paths_.INI), edited);

  put(paths_.INI, "[ui]\n");
  EXPECT_EQ(saveChangedAppConfig(paths_.INI, loaded, next).Text(),
            "save " + paths_.INI + ": read " + paths_.INI + ": configuration contains no settings");

  next.UI.Scale = 9;
  put(paths_.INI, encodeAppINI(loaded));
  EXPECT_EQ(saveChangedAppConfig(paths_.INI, loaded, next).Text(),
            "save " + paths_.INI + ": scale must be 0 (monitor DPI) or 1..3");
  EXPECT_EQ(slurp(paths_.INI), encodeAppINI(loaded));
}

TEST(ConfigPaths, PortableBesideTheExecutableElseTheUsersConfigFolder) {
  struct Case {
    const char* exe;
    bool writable;
    const char* xdg;
    const char* home;
    const char* ini;
    const char* legacy;
  } cases[] = {
      {"/opt/korvex/korvex", true, "", "/home/ann", "/opt/korvex/korvex.ini",
       "/home/ann/.config/VORNHALT/Korvex/app.json"},
      {"/opt/korvex.d/korvex.bin", true, "/x/cfg", "/home/ann", "/opt/korvex.d/korvex.ini",
       "/x/cfg/VORNHALT/Korvex/app.json"},
      {"/usr/bin/korvex", false, "/x/cfg", "/home/ann", "/x/cfg/korvex/korvex.ini",
       "/x/cfg/VORNHALT/Korvex/app.json"},
      {"/usr/bin/korvex", false, "relative", "/home/ann", "/home/ann/.config/korvex/korvex.ini",
       "/home/ann/.config/VORNHALT/Korvex/app.json"},
      {"/opt/korvex/korvex", true, "", "", "/opt/korvex/korvex.ini", ""},
  };
  for (const Case& c : cases) {
    auto paths = configPathsFor(c.exe, c.writable, c.xdg, c.home);
    ASSERT_TRUE(paths) << c.exe;
    EXPECT_EQ(paths->INI, c.ini);
    EXPECT_EQ(paths->Legacy, c.legacy);
  }
  auto none = configPathsFor("/usr/bin/korvex", false, "", "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "no configuration folder: $HOME is not set");
  EXPECT_TRUE(locateAppConfig());
}

}  // namespace
}  // namespace korvex::config
