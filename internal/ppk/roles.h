// The three inputs of a PPK job, indexed 0 to 2 everywhere: base observations, an optional base
// navigation file, rover observations.
#pragma once

#include <array>
#include <string_view>

namespace korvex::ppk {

inline constexpr int kBaseObservation = 0;
inline constexpr int kBaseNavigation = 1;
inline constexpr int kRover = 2;

// The role names (also the folder names of stored base files) and the prefixes of the RINEX
// files prepared from each role's input.
inline constexpr std::array<std::string_view, 3> ppkRoles{"base-observation", "base-navigation",
                                                          "rover"};
inline constexpr std::array<std::string_view, 3> ppkOutputPrefixes{"base_", "base_nav_", "rov_"};

}  // namespace korvex::ppk
