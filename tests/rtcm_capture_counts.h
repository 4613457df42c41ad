// Frame counts of the RTCM captures in the shared test data, per file and message number, as
// their manifest lists them (frames with a valid CRC-24Q). Tests of every RTCM framing path check
// themselves against these.
#pragma once

#include <map>
#include <string>

namespace korvex::testing {

inline const std::map<std::string, std::map<int, int>>& RTCMCaptureCounts() {
  static const std::map<std::string, std::map<int, int>> counts = {
      {"swift_week-rollover-STR24.rtcm3",
       {{1006, 113}, {1008, 113}, {1013, 113}, {1019, 314}, {1020, 205}, {1033, 114}, {1042, 44},
        {1044, 3}, {1045, 28}, {1046, 28}, {1074, 1133}, {1084, 1134}, {1094, 1134}, {1114, 1134},
        {1124, 1134}, {1230, 113}}},
      {"pygnssutils_ntrip_encode_none.bin",
       {{1006, 7}, {1013, 1}, {1019, 33}, {1020, 33}, {1033, 7}, {1042, 33}, {1046, 33}, {1077, 33},
        {1087, 33}, {1097, 33}, {1127, 32}, {1230, 7}, {4094, 7}}},
      {"pyrtcm_NTRIP-USCL00CHL0.log",
       {{1001, 1}, {1002, 1}, {1003, 1}, {1004, 1}, {1005, 1}, {1006, 1}, {1007, 1}, {1008, 1},
        {1009, 1}, {1010, 1}, {1011, 1}, {1012, 1}, {1013, 1}, {1019, 1}, {1020, 1}, {1029, 1},
        {1033, 1}, {1042, 1}, {1045, 1}, {1046, 1}, {1076, 1}, {1077, 1}, {1086, 1}, {1087, 1},
        {1096, 1}, {1097, 1}, {1106, 1}, {1107, 1}, {1116, 1}, {1117, 1}, {1126, 1}, {1127, 1},
        {1136, 1}, {1137, 1}, {1230, 1}}},
      {"swift_clk.rtcm",
       {{1059, 53}, {1060, 53}, {1065, 53}, {1066, 53}, {1242, 53}, {1243, 53}, {1260, 53},
        {1261, 53}, {1264, 4}, {1265, 53}, {1267, 53}, {1270, 54}}},
      {"pyrtcm_NTRIP-1300-1302.log",
       {{1057, 7}, {1058, 7}, {1059, 7}, {1063, 7}, {1064, 7}, {1065, 7}, {1240, 6}, {1241, 6},
        {1242, 6}, {1300, 6}, {1302, 6}}},
      {"pygnssutils_pygpsdata-rtcm3.log",
       {{1005, 158}, {1077, 158}, {1087, 158}, {1097, 158}, {1127, 158}, {1230, 158}, {4072, 158}}},
  };
  return counts;
}

}  // namespace korvex::testing
