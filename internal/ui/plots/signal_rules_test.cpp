/*
 * Tests the signal rules and the chart scroll against a fixed clock. Small builders make NMEA and
 * RTCM rows aged relative to kNow, and each test passes them to one rule and checks the rows,
 * order, widths, colours or positions it returns. Every row's Updated time is kNow minus a chosen
 * duration, so ages are exact and boundary cases such as 30 s and 2 s land on the limit. The last
 * test drives SignalScroll through layout, scrolling and wheel turns, checking its offset and
 * scroll bar values.
 */
#include "internal/ui/plots/signal_rules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "internal/ui/plots/signal_scroll.h"

namespace korvex::ui {
namespace {

using source::Signal;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A fixed instant, so every age below is exact and no test depends on the real clock.
const tervik::Time kNow = tervik::Time::FromUnixNano(1'700'000'000'000'000'000);

tervik::Time ago(tervik::Duration d) { return kNow.Add(-d); }

// A valid row from source "NMEA"; with the default age of zero it was updated exactly at kNow.
Signal nmea(std::string label, std::string id, double cnr, tervik::Duration age = {}) {
  return {.Source = "NMEA", .ID = std::move(id), .Label = std::move(label), .CNR = cnr,
          .Valid = true, .Updated = ago(age)};
}

// A valid RTCM row; all of them share one source and the MSM ID, so Code is what sets the band
// here.
Signal rtcm(std::string label, std::string code, double cnr, tervik::Duration age = {}) {
  return {.Source = "RTCM · station 7", .ID = "MSM 1077", .Label = std::move(label),
          .Code = std::move(code), .CNR = cnr, .Valid = true, .Updated = ago(age)};
}

// Sets usage; UsageUpdated becomes kNow only for a used row and stays the default Time otherwise.
Signal used(Signal s, bool isUsed) {
  s.Used = isUsed;
  s.UsageUpdated = isUsed ? kNow : tervik::Time{};
  return s;
}

TEST(SnrFrequency, GroupsByBandPerSystem) {
  struct Case {
    Signal row;
    int group;
  };
  // An MSM row with no observation code, so its band comes from the numeric signal slot alone.
  auto slot = [](std::string label, std::uint8_t id) {
    Signal s{.ID = "MSM 1077", .Label = std::move(label), .SignalID = id};
    return s;
  };
  const Case cases[] = {
      // MSM rows by observation code, or by the signal slot's code when the row has none.
      {rtcm("G05", "1C", 40), 1},
      {rtcm("G05", "2W", 40), 2},
      {rtcm("G05", "5Q", 40), 3},
      {rtcm("G05", "6X", 40), 0},  // no L6 on GPS
      {rtcm("J02", "6L", 40), 4},
      {rtcm("E11", "7Q", 40), 2},
      {rtcm("E11", "8X", 40), 2},
      {rtcm("E11", "5Q", 40), 3},
      {rtcm("C19", "2I", 40), 1},
      {rtcm("C19", "7I", 40), 2},
      {rtcm("C19", "6I", 40), 4},
      {rtcm("R07", "2C", 40), 2},
      {slot("G05", 2), 1},
      {slot("G05", 22), 3},
      {slot("G05", 33), 0},
      {slot("?99", 2), 0},  // no signal table for an unknown system
      {{.ID = "MSM 16", .Label = "G05"}, 2},  // the slot written after "MSM "
      {{.ID = "MSM ", .Label = "G05"}, 0},
      {{.ID = "MSM x", .Label = "G05"}, 0},
      // NMEA rows by the GSV signal ID.
      {nmea("G05", "L2", 40), 2},
      {nmea("G05", "GSV 1", 40), 1},
      {nmea("G05", "GSV 6", 40), 2},
      {nmea("G05", "GSV 8", 40), 3},
      {nmea("G05", "GSV 9", 40), 1},
      {nmea("J02", "GSV A", 40), 4},
      {nmea("E11", "GSV 1", 40), 3},
      {nmea("E11", "GSV 2", 40), 2},
      {nmea("E11", "GSV 5", 40), 4},
      {nmea("E11", "GSV 7", 40), 1},
      {nmea("C19", "GSV 5", 40), 3},
      {nmea("C19", "GSV B", 40), 2},
      {nmea("C19", "GSV 9", 40), 4},
      {nmea("R07", "GSV 3", 40), 2},
      {nmea("G05", "GSV ?", 40), 1},
      {nmea("G05", "GSV 12", 40), 1},
      {nmea("S23", "GSV 5", 40), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snrFrequency(c.row), c.group) << c.row.Label << " " << c.row.ID << " " << c.row.Code;
  }
}

TEST(SnrDisplaySignals, NmeaWinsWhileFreshAndOneRowPerBand) {
  // A fresh NMEA row hides every RTCM row, including G07's, which has no NMEA row of its own.
  const std::vector<Signal> both{nmea("G05", "GSV 1", 41), rtcm("G05", "1C", 44), rtcm("G07", "2W", 30)};
  const std::vector<Signal> shown = snrDisplaySignals(both, kNow);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Source, "NMEA");

  // 30 s old NMEA rows are gone, and so is their precedence.
  const std::vector<Signal> stale{nmea("G05", "GSV 1", 41, seconds(30)), rtcm("G05", "1C", 44),
                                  rtcm("G07", "2W", 30)};
  // At exactly 30 s the NMEA row is no longer fresh, so both RTCM rows come back, one each for G05
  // and G07.
  EXPECT_EQ(snrDisplaySignals(stale, kNow).size(), 2u);
  // A frozen picture never ages.
  Signal frozen = nmea("G05", "GSV 1", 41, std::chrono::hours(1));
  frozen.Frozen = true;
  // One hour old but frozen, the NMEA row still counts as fresh and still hides the RTCM row.
  EXPECT_EQ(snrDisplaySignals({frozen, rtcm("G07", "2W", 30)}, kNow).size(), 1u);

  // Same source, satellite and band: the later row, on equal times the higher ID.
  const std::vector<Signal> same{nmea("G05", "GSV 1", 30, seconds(3)), nmea("G05", "GSV 2", 35),
                                 nmea("G05", "GSV 3", 36), nmea("G05", "GSV 6", 20)};
  // GSV 1, 2 and 3 collapse into one group-1 bar: GSV 1 is 3 s older, and of the equal-time GSV 2
  // and GSV 3 the higher ID wins. GSV 6 stands alone in group 2.
  const std::vector<Signal> kept = snrDisplaySignals(same, kNow);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].ID, "GSV 3");
  EXPECT_EQ(kept[1].ID, "GSV 6");
}

TEST(SnrSatellites, OrderAndWidths) {
  // The rows go in unsorted so that the result shows the order: sources first, then system order,
  // with X01 (order -1) ahead of GPS and S23 after BDS.
  const std::vector<SnrSatellite> sats = snrSatellites(
      {nmea("C19", "GSV 1", 30), nmea("G07", "GSV 8", 30), nmea("G07", "GSV 1", 31), nmea("G05", "GSV 1", 32),
       nmea("S23", "GSV 1", 30), nmea("R07", "GSV 1", 30), nmea("X01", "GSV 1", 30), rtcm("E02", "1C", 40)});
  std::vector<std::string> order;
  for (const SnrSatellite& s : sats) order.push_back(s.source.substr(0, 4) + " " + s.label);
  EXPECT_EQ(order, (std::vector<std::string>{"NMEA X01", "NMEA G05", "NMEA G07", "NMEA R07", "NMEA C19",
                                             "NMEA S23", "RTCM E02"}));
  // sats[2] is G07, the only satellite with two bars: GSV 1 in group 1 and GSV 8 in group 3.
  ASSERT_EQ(sats[2].rows.size(), 2u);
  EXPECT_EQ(sats[2].rows[0].ID, "GSV 1");  // F1 before F3
  EXPECT_EQ(snrSources(sats), (std::vector<std::string>{"NMEA", "RTCM · station 7"}));

  // One bar plus its gap, 7.67 + 8 = 15.67, is below the minimum, so the width is 20.
  EXPECT_DOUBLE_EQ(snrSatelliteWidth(1), 20);
  // Four bars: 3 × 9.666666 pitch + 7.6666665 bar + 8 gap = 44.6666645.
  EXPECT_NEAR(snrSatelliteWidth(4), 44.6666645, 1e-6);
  // Six one-bar satellites at the 20 minimum, plus G07's two bars at 9.666666 + 7.6666665 + 8 =
  // 25.33.
  EXPECT_NEAR(snrTotalWidth(sats), 6 * 20 + 9.666666 + 7.6666665 + 8, 1e-6);
}

TEST(SignalColours, BandAgeAndUsageShading) {
  struct Case {
    const char* what;
    Signal row;
    graphics::Color color;
  };
  // Frozen and 20 s old, so past the 2 s dim limit, yet its expected colour has no age darkening.
  Signal frozenOld = nmea("G05", "GSV 1", 40, seconds(20));
  frozenOld.Frozen = true;
  // Fractions drop: green 0x66 = 102 × 0.86 = 87.72 gives 0x57, and QZSS 0xAA × 0.62 = 105.4 gives
  // 0x69. The white fade gives 0.65 × 255 = 165.75 → 0xA5 and 102 + 0.65 × 153 = 201.45 → 0xC9.
  const Case cases[] = {
      {"GPS L1, used", used(nmea("G05", "GSV 1", 40), true), 0x006600},
      {"GPS L2: 0.86", used(nmea("G05", "GSV 6", 40), true), 0x005700},
      {"GPS L5: 0.74", used(nmea("G05", "GSV 8", 40), true), 0x004B00},
      {"QZSS L6: 0.62", used(nmea("J02", "GSV 9", 40), true), 0x000069},
      {"2 s without refresh: 0.86 again", used(nmea("G05", "GSV 1", 40, seconds(2)), true), 0x005700},
      {"1.9 s is still fresh", used(nmea("G05", "GSV 1", 40, milliseconds(1900)), true), 0x006600},
      {"frozen rows do not darken", frozenOld, 0xA5C9A5},
      {"known unused: faded towards white", used(nmea("G05", "GSV 1", 40), false), 0xA5C9A5},
      {"RTCM usage is unknown", rtcm("R07", "1C", 40), graphics::RGB(238, 153, 0)},
      {"an empty label is drawn like ?: black", rtcm("", "1C", 40), 0x000000},
      {"SBAS", rtcm("S23", "1C", 40), 0x777777},
  };
  for (const Case& c : cases) EXPECT_EQ(snrBarColor(c.row, kNow), c.color) << c.what;

  // Channels clamp at both ends: 255 × 1.5 stays 0xFF, and a negative factor gives 0.
  EXPECT_EQ(scaleColor(0xFFFFFF, 1.5), 0xFFFFFFu);
  EXPECT_EQ(scaleColor(0x808080, -1), 0x000000u);
  // Fading white towards white leaves it white.
  EXPECT_EQ(usageColor(0xFFFFFF, used(nmea("G05", "GSV 1", 40), false), kNow), 0xFFFFFFu);
}

TEST(SignalLabels, EmptyLabelActsLikeUnknownSystem) {
  EXPECT_EQ(labelSystem(""), '?');
  EXPECT_EQ(labelNumber(""), "");
  EXPECT_EQ(labelNumber("G05"), "05");
  // '?' is last in G R E J C I S ?, at index 7; unlisted letters get -1 and sort first.
  EXPECT_EQ(systemOrder('?'), 7);
  EXPECT_EQ(systemOrder('X'), -1);
  EXPECT_FALSE(hasSkySymbol('?'));
  EXPECT_FALSE(hasSkySymbol('S'));
  EXPECT_TRUE(hasSkySymbol('J'));
}

TEST(SkySignals, FreshNmeaWithPositionOnePerSatelliteUsedLast) {
  // Gives a row a sky position; SkyValid is what lets skySignals consider the row.
  auto sky = [](Signal s, int el, int az) {
    s.Elevation = el;
    s.Azimuth = az;
    s.SkyValid = true;
    return s;
  };
  // Fresh GPS but without SkyValid, so it is not plotted.
  Signal noSky = nmea("G09", "GSV 1", 40);
  // An empty label acts as system '?', which has no sky symbol, so this row is dropped despite its
  // position.
  Signal noLabel = sky(nmea("", "GSV 1", 40), 30, 30);
  const std::vector<Signal> rows{
      sky(used(nmea("G05", "GSV 1", 40), true), 50, 90),
      sky(used(nmea("G02", "GSV 1", 30), false), 10, 10),
      sky(nmea("R07", "GSV 1", 42), 20, 20),
      sky(nmea("E03", "GSV 1", 44, seconds(1)), 20, 20),
      sky(nmea("E03", "GSV 7", 45, seconds(1)), 20, 20),  // same time, higher C/N0: kept
      sky(nmea("E03", "GSV 2", 46, seconds(2)), 20, 20),  // older
      sky(nmea("C11", "GSV 1", 40, seconds(30)), 20, 20),  // 30 s exactly is too old
      sky(nmea("S23", "GSV 1", 40), 20, 20),
      sky(rtcm("G08", "1C", 40), 20, 20),
      noSky,
      noLabel,
  };
  // Dropped are C11 (exactly 30 s old), S23 (SBAS has no sky symbol), G08 (RTCM) and the two rows
  // above. Of the three E03 rows, GSV 2 is older and GSV 7 beats GSV 1 on C/N0. G05, the only used
  // row, comes last, and the rest go by label.
  const std::vector<Signal> shown = skySignals(rows, kNow);
  std::vector<std::string> labels;
  for (const Signal& s : shown) labels.push_back(s.Label + " " + s.ID);
  EXPECT_EQ(labels, (std::vector<std::string>{"E03 GSV 7", "G02 GSV 1", "R07 GSV 1", "G05 GSV 1"}));
}

TEST(SkyPosition, NorthUpEastRight) {
  struct Case {
    double az, el, x, y;
  };
  // The radius is (90 − el) / 90 and north gives y = −1, so y grows southward. Az 180, el 45 has
  // radius 0.5 at (0, 0.5); az 270, el 60 gives (−1/3, 0).
  const Case cases[] = {{0, 90, 0, 0}, {0, 0, 0, -1}, {90, 0, 1, 0}, {180, 45, 0, 0.5}, {270, 60, -1.0 / 3, 0}};
  for (const Case& c : cases) {
    const SkyPoint p = skyPosition(c.az, c.el);
    EXPECT_NEAR(p.x, c.x, 1e-12) << c.az << " " << c.el;
    EXPECT_NEAR(p.y, c.y, 1e-12) << c.az << " " << c.el;
  }
}

TEST(SummarizeInventory, CountsInViewUsedAndValidPairs) {
  using tervik::receiver::Satellite;
  tervik::receiver::SatelliteSnapshot inv;
  // The inventory keys carry constellation names, yet the summary is read by letter: QZSS:194
  // appears under 'J'.
  inv.InView = {Satellite{.Key = "GPS:5", .Constellation = "GPS", .ID = 5},
                Satellite{.Key = "GPS:7", .Constellation = "GPS", .ID = 7},
                Satellite{.Key = "QZSS:194", .Constellation = "QZSS", .ID = 194}};
  inv.Used = {inv.InView[0]};
  Signal invalid = nmea("G07", "GSV 1", 0);
  invalid.Valid = false;
  // G05 has GSV 1 twice and GSV 8 once, and the repeated pair counts once, so G gets two cells.
  // The invalid G07 row adds none, and the empty label counts under '?'.
  const std::vector<Signal> rows{nmea("G05", "GSV 1", 40), nmea("G05", "GSV 1", 41), nmea("G05", "GSV 8", 40),
                                 invalid, nmea("J02", "GSV 1", 40), nmea("", "GSV 1", 40)};
  const std::map<char, SatelliteSummary> s = summarizeInventory(rows, inv);
  EXPECT_EQ(s.at('G').sat, 2);
  EXPECT_EQ(s.at('G').used, 1);
  EXPECT_EQ(s.at('G').cells, 2);
  EXPECT_EQ(s.at('J').sat, 1);
  EXPECT_EQ(s.at('J').used, 0);
  EXPECT_EQ(s.at('J').cells, 1);
  EXPECT_EQ(s.at('?').cells, 1);
  // There is no in-view GLONASS satellite and no R row, so there is no 'R' entry at all.
  EXPECT_EQ(s.count('R'), 0u);

  // A table from 100 to 300; the last entry is left + width.
  const std::array<double, 5> cols = summaryColumns(100, 200);
  EXPECT_DOUBLE_EQ(cols[1], 158);
  EXPECT_DOUBLE_EQ(cols[3], 246);
  EXPECT_DOUBLE_EQ(cols[4], 300);
}

TEST(SignalScroll, ClampsToContentAndKeepsWheelRemainder) {
  SignalScroll s;
  // page = 450 − 50 = 400 and content = ceil(1000.2) = 1001, so the largest offset is 1001 − 400 =
  // 601 and the bar's range ends at 1000.
  s.layout(1000.2, 450);  // viewport 400, content 1001
  EXPECT_EQ(s.maxOffset(), 601);
  EXPECT_EQ(s.bar(), (ScrollBarState{1000, 400, 0, true}));
  EXPECT_TRUE(s.scrollTo(5000));
  EXPECT_EQ(s.offset(), 601);
  // Already at 601, so scrolling further changes nothing and returns false.
  EXPECT_FALSE(s.scrollBy(SignalScroll::kLineStep));

  // At the end: narrowing raises the limit and keeps the offset, widening clamps it.
  s.layout(1000.2, 350);
  EXPECT_EQ(s.maxOffset(), 701);
  EXPECT_EQ(s.offset(), 601);
  s.layout(1000.2, 850);
  EXPECT_EQ(s.maxOffset(), 201);
  EXPECT_EQ(s.offset(), 201);
  // A page of 1950 exceeds the 1001 content, so the limit is 0 and the bar is disabled.
  s.layout(1000.2, 2000);
  EXPECT_EQ(s.bar(), (ScrollBarState{1000, 1950, 0, false}));
  // The page is max(1, 0) = 1 and the content ceil(0.5) = 1, so the range max is 0.
  s.layout(0.5, 40);  // viewport at least 1, range 0 below two units
  EXPECT_EQ(s.bar(), (ScrollBarState{0, 1, 0, false}));

  s.layout(1000, 450);
  s.rect = {0, 0, 450, 200};
  EXPECT_FALSE(s.wheel(500, 10, -120));  // outside the chart
  // One notch is −120 × 80 / 120 = −80 units, and a negative delta moves the offset right, to 80.
  EXPECT_TRUE(s.wheel(10, 10, -120));
  EXPECT_EQ(s.offset(), 80);
  // Touchpad steps of 1 (2/3 of a unit each) add up instead of rounding to nothing.
  for (int i = 0; i < 3; ++i) s.wheel(10, 10, -1);
  EXPECT_EQ(s.offset(), 82);
  // +200 gives 133 units back, more than the offset, so it clamps at 0.
  s.wheel(10, 10, 200);
  EXPECT_EQ(s.offset(), 0);
  s.scrollTo(100);
  // reset also zeroes the wheel remainder.
  s.reset();
  EXPECT_EQ(s.offset(), 0);
}

}  // namespace
}  // namespace korvex::ui
