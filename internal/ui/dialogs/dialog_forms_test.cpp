// The dialogs' forms without windows: number fields, what the boxes offer, reading settings back,
// and the correction and messages forms without a live session. The forms on real peers are in
// tests/dialog_forms_live_test.cpp.
#include <gtest/gtest.h>

#include "internal/config/config_file.h"
#include "internal/ui/dialogs/connection_form.h"
#include "internal/ui/dialogs/correction_form.h"
#include "internal/ui/dialogs/messages_form.h"
#include "internal/ui/dialogs/number_field.h"
#include "internal/ui/dialogs/plot_settings_form.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::ui {
namespace {

// Each case gives the text, the accepted range and the expected result, where 0 stands for refused
// text. Surrounding spaces are accepted, while signs, blanks, trailing letters and values past
// either bound are refused.
TEST(NumberField, SixtyFourBitsWithOverflowThenTheRangeBeforeNarrowing) {
  struct Case {
    const char* text;
    int lo, hi, want;
  };
  const Case cases[] = {
      {" 14400 ", 1, 4'000'000, 14400},
      {"4294967396", 1, 65535, 0},  // 2^32 + 100 must not become 100
      {"4294967396", 1, 2'147'483'647, 0},
      {"9223372036854775808", 1, 65535, 0},  // beyond 64 bits
      {"-1", 1, 65535, 0},
      {"65536", 1, 65535, 0},
      {"", 1, 65535, 0},
      {"12a", 1, 65535, 0},
      {"65535", 1, 65535, 65535},
  };
  for (const Case& c : cases) EXPECT_EQ(fieldValue(c.text, c.lo, c.hi), c.want) << c.text;
  // wholeNumber keeps the full 64-bit value and refuses a fraction.
  EXPECT_EQ(wholeNumber("4294967396"), 4294967396);
  EXPECT_FALSE(wholeNumber("1.5"));
}

// For values that are not among a box's items, the port and baud boxes keep the value as edit text
// with nothing selected, while choicesFor on a non-editable box appends it as a new item.
TEST(ConnectionForm, BoxesShowValuesOutsideTheirItems) {
  source::ConnectionConfig c = source::DefaultConnection();
  c.Port = "/dev/pts/5";
  c.Baud = 14400;
  c.Parity = "Mark";
  const SerialChoices s = serialChoices(c, {"/dev/ttyS0", "/dev/ttyUSB0"});
  EXPECT_EQ(s.port.selected, -1);
  EXPECT_EQ(s.port.text, "/dev/pts/5");
  EXPECT_EQ(s.port.items.size(), 2u);
  EXPECT_EQ(s.baud.selected, -1);  // editable: the value is the text, no item is added
  EXPECT_EQ(s.baud.text, "14400");
  EXPECT_EQ(s.baud.items.size(), 9u);
  // Parity "Mark" is found and selected, and the default data bits select "8".
  EXPECT_EQ(s.parity.items[static_cast<std::size_t>(s.parity.selected)], "Mark");
  EXPECT_EQ(s.dataBits.items[static_cast<std::size_t>(s.dataBits.selected)], "8");

  const Choices odd = choicesFor({"None", "Odd"}, "odd", false);  // a word outside the list
  EXPECT_EQ(odd.items, (std::vector<std::string>{"None", "Odd", "odd"}));
  // Matching is case-sensitive, so "odd" did not select "Odd" and became the third item.
  EXPECT_EQ(odd.selected, 2);
}

// With kind "serial", readConnection trims the port and parses the baud rate and data bits, while
// the TCP fields of the configuration stay as they were.
TEST(ConnectionForm, ReadsTheKindsFieldsAndKeepsTheOther) {
  source::ConnectionConfig serial = source::DefaultConnection();
  serial.Kind = "serial";
  auto read = readConnection(serial, {" /dev/pts/5 ", "14400", "7", "2", "Mark", "ignored", "1"});
  ASSERT_TRUE(read) << read.error().Text();
  EXPECT_EQ(read->Port, "/dev/pts/5");
  EXPECT_EQ(read->Baud, 14400);
  EXPECT_EQ(read->DataBits, 7);
  EXPECT_EQ(read->StopBits, "2");
  EXPECT_EQ(read->Parity, "Mark");
  EXPECT_EQ(read->Host, serial.Host);  // the TCP settings stay for a switch back
  EXPECT_EQ(read->TCPPort, serial.TCPPort);

  // Each refusal gives the texts, the kind and the expected message. The first three serial cases
  // share one message, so the text does not say which field failed.
  struct Refusal {
    ConnectionTexts texts;
    const char* kind;
    const char* want;
  };
  const Refusal refusals[] = {
      {{"/dev/pts/5", "4294967396", "8", "1", "None", "", ""}, "serial", "invalid serial port, baud rate or data bits"},
      {{"/dev/pts/5", "9600", "x", "1", "None", "", ""}, "serial", "invalid serial port, baud rate or data bits"},
      {{"  ", "9600", "8", "1", "None", "", ""}, "serial", "invalid serial port, baud rate or data bits"},
      {{"/dev/pts/5", "9600", "8", "1.5", "None", "", ""}, "serial", "1.5 stop bits requires 5 data bits"},
      {{.host = "127.0.0.1", .tcpPort = ""}, "tcpcli", "enter a host and TCP port 1–65535"},
      {{.host = "127.0.0.1", .tcpPort = "4294967396"}, "tcpcli", "enter a host and TCP port 1–65535"},
      {{.host = " ", .tcpPort = "2000"}, "tcpcli", "enter a host and TCP port 1–65535"},
  };
  // Each case starts from the defaults with only the kind changed.
  for (const Refusal& r : refusals) {
    source::ConnectionConfig c = source::DefaultConnection();
    c.Kind = r.kind;
    auto got = readConnection(c, r.texts);
    // The failure output shows the baud and TCP port texts to identify the case.
    ASSERT_FALSE(got) << r.texts.baud << r.texts.tcpPort;
    EXPECT_EQ(got.error().Text(), r.want);
  }
}

// Origin index 0 gives the coordinates as text with eight decimals for latitude and three for
// height.
TEST(PlotSettingsForm, ReadsTheFormOrNamesWhatToCorrect) {
  model::PlotOptions previous = model::DefaultPlotOptions();
  previous.Lat = 48.1;
  previous.Lon = 11.5;
  previous.H = 500;
  PlotSettingsTexts t = plotSettingsTexts(previous, true);
  EXPECT_EQ(t.origin, 0);
  EXPECT_EQ(t.lat, "48.10000000");
  EXPECT_EQ(t.h, "500.000");
  EXPECT_EQ(originDescription(1), "Last buffered position when applied; then fixed.");

  // Start and End keep the previous coordinates whatever the fields say.
  t.origin = 1;
  t.lat = "not read";
  t.rtBuffer = " 500 ";
  // Origin 1 reads as "end", the latitude stays 48.1 although its field is unreadable, and the
  // buffer text is trimmed to 500.
  auto read = readPlotOptions(previous, t);
  ASSERT_TRUE(read) << read.error().Text();
  EXPECT_EQ(read->Origin, "end");
  EXPECT_EQ(read->Lat, 48.1);
  EXPECT_EQ(read->RTBuffer, 500);

  struct Case {
    int origin;
    const char* lat;
    const char* h;
    const char* buffer;
    const char* want;
  };
  // The coordinate refusals use origin 2. The buffer is first checked as a whole number, then
  // against 100..1,000,000, so both 99 and a number past 32 bits are refused with the range
  // message.
  const Case refusals[] = {
      {-1, "1", "0", "500", "Select a position origin."},
      {2, "north", "0", "500", "Enter a valid latitude."},
      {2, "1", "", "500", "Enter a valid height."},
      {2, "91", "0", "500", "Latitude must be -90 to 90; longitude -180 to 180 degrees."},
      {2, "1", "0", "1.5", "Enter an integer RT buffer size."},
      {0, "1", "0", "4294967396", "RT buffer must be 100–1,000,000 position points."},
      {0, "1", "0", "99", "RT buffer must be 100–1,000,000 position points."},
  };
  for (const Case& c : refusals) {
    // Each case rebuilds the texts from the previous options, so only the four listed fields
    // differ between cases.
    PlotSettingsTexts f = plotSettingsTexts(previous, false);
    f.origin = c.origin;
    f.lat = c.lat;
    f.h = c.h;
    f.rtBuffer = c.buffer;
    auto got = readPlotOptions(previous, f);
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

// The correction form with the window's configuration saved to a real INI file.
class CorrectionFormTest : public ::testing::Test {
 protected:
  // Writes the default configuration to the INI file first, so later saves have a file on disk to
  // compare against.
  void SetUp() override {
    ASSERT_FALSE(config::publishAppConfig(ini_, false, config_));
  }
  CorrectionForm form() {
    // The form gets no session, the fixture's configuration, a save through saveChangedAppConfig
    // that updates config_ only on success, and no log.
    return CorrectionForm({[] { return std::shared_ptr<source::Session>(); }, [this] { return config_; },
                           [this](const config::AppConfig& next) {
                             // The previous configuration goes with the next one; the second test
                             // shows the save is refused once the file no longer matches it.
                             if (tervik::Error err = config::saveChangedAppConfig(ini_, config_, next)) return err;
                             config_ = next;
                             return tervik::Error{};
                           },
                           nullptr});
  }
  testing::TempDir dir_;
  // The INI file lies inside a temporary directory owned by the fixture.
  std::string ini_ = dir_.path().string() + "/korvex.ini";
  config::AppConfig config_ = config::defaultAppConfig();
};

TEST_F(CorrectionFormTest, WithoutASessionSaveStoresTheSettingsButNeverThePassword) {
  CorrectionForm f = form();
  CorrectionFields fields = correctionFields(config_.Correction);
  // The spaces around the host are trimmed on save.
  fields.host = " caster.example ";
  fields.mountpoint = "MOUNT";
  fields.user = "rover";
  fields.password = "s3cret-Pa55";
  EXPECT_FALSE(f.save(fields));
  EXPECT_EQ(config_.Correction.Host, "caster.example");
  EXPECT_EQ(config_.Correction.Password, "s3cret-Pa55");  // kept for this run
  const std::string ini = testing::ReadFile(ini_);
  // The file holds the host but no part of the password.
  EXPECT_NE(ini.find("caster.example"), std::string::npos);
  EXPECT_EQ(ini.find("s3cret"), std::string::npos);

  // Without a session, the view asks for the device and keeps Connect disabled with its default
  // label.
  const CorrectionView v = f.refresh(fields);
  EXPECT_EQ(v.state, "Connect the device first");
  EXPECT_FALSE(v.connectEnabled);
  EXPECT_EQ(v.connectText, "Connect");
  EXPECT_EQ(v.counters, "Source RX 0 B   Device TX 0 B   RTCM 0");
  EXPECT_FALSE(f.connectOrDisconnect(fields));  // nothing without a session
}

TEST_F(CorrectionFormTest, InvalidSettingsAndFailedSavesComeBackAndChangeNothing) {
  CorrectionForm f = form();
  CorrectionFields fields = correctionFields(config_.Correction);
  fields.host = "caster.example";
  fields.mountpoint = "M";
  for (const char* port : {"", "0", "4294969397"}) {  // the last is 2^32 + 2101
    fields.port = port;
    const CorrectionFailure failed = f.save(fields);
    // All three ports fail validation, so invalid is set and config_ keeps its empty host.
    EXPECT_TRUE(failed.invalid) << port;
    EXPECT_EQ(failed.err.Text(), "Port must be 1..65535") << port;
  }
  EXPECT_EQ(config_.Correction.Host, "");

  // Someone else changed the file: the save is refused and the form says so.
  fields.port = "2101";
  // Publishing a copy with a different baud rate makes the file differ from config_, which is the
  // previous configuration the form's save passes on.
  config::AppConfig other = config_;
  other.Serial.Baud = 9600;
  ASSERT_FALSE(config::publishAppConfig(ini_, true, other));
  const CorrectionFailure failed = f.save(fields);
  // A refused save comes back with invalid unset and leaves config_ unchanged.
  EXPECT_FALSE(failed.invalid);
  EXPECT_NE(failed.err.Text().find("configuration changed on disk"), std::string::npos);
  EXPECT_EQ(config_.Correction.Host, "");
}

// With no session, the fields alone decide: TCP disables the NTRIP fields, and "Log to file" off
// disables mixed logging and asks for it to be unticked.
TEST_F(CorrectionFormTest, EnabledFieldsFollowTheSourceAndTheLogSwitch) {
  CorrectionForm f = form();
  CorrectionFields fields;
  fields.tcp = true;
  fields.logToFile = false;
  fields.mixedLog = true;
  CorrectionView v = f.refresh(fields);
  EXPECT_FALSE(v.ntripEnabled);
  EXPECT_TRUE(v.sourceEnabled);
  EXPECT_FALSE(v.mixedLogEnabled);
  EXPECT_TRUE(v.uncheckMixedLog);
  fields.tcp = false;
  fields.logToFile = true;
  v = f.refresh(fields);
  EXPECT_TRUE(v.ntripEnabled);
  EXPECT_TRUE(v.mixedLogEnabled);
  EXPECT_FALSE(v.uncheckMixedLog);
}

// A form built without a session: a toggle still records a change, yet neither a set nor a poll
// starts, and every control except Close stays disabled.
TEST(MessagesForm, WithoutASessionNothingStarts) {
  MessagesForm f(nullptr);
  // The dialog lays out exactly this count: five NMEA boxes, then two rows of five RTCM3 boxes.
  ASSERT_EQ(f.definitions().size(), 15u);
  f.toggle(2, false);
  EXPECT_FALSE(f.start(false, true));
  EXPECT_FALSE(f.start(true, false));
  const MessagesView v = f.refresh();
  EXPECT_EQ(v.status, "Connect a device to configure message output.");
  EXPECT_FALSE(v.setEnabled);
  EXPECT_FALSE(v.pollEnabled);
  EXPECT_FALSE(v.boxEnabled[0]);
  EXPECT_TRUE(v.closeEnabled);
  EXPECT_TRUE(f.idle());
}

}  // namespace
}  // namespace korvex::ui
