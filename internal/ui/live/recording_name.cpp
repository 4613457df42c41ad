/*
 * Builds the file names of raw recordings. A file-safe source name comes from the connection
 * settings, and the device and correction paths go under a dated raw folder of the project root.
 * recordingPath refuses a composed device file that does not land in that folder.
 */
#include "internal/ui/live/recording_name.h"

#include <filesystem>

#include <fmt/format.h>

#include "tervik/base/strings.h"

namespace korvex::ui {
namespace {

namespace fs = std::filesystem;

bool fileNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Each byte outside the allowed set becomes '_', so a two-byte UTF-8 character becomes "__". The
// length never changes, so only an input that was already empty, "." or ".." falls back.
std::string safeName(std::string name, std::string_view fallback) {
  for (char& c : name) {
    if (!fileNameChar(c)) c = '_';
  }
  if (name.empty() || name == "." || name == "..") return std::string(fallback);
  return name;
}

}  // namespace

std::string recordingBaseName(const source::ConnectionConfig& config) {
  if (config.Kind == "tcpcli") {
    std::string host(tervik::TrimSpace(config.Host));
    // Brackets are trimmed only from an address that holds a colon. For example, "[::1]" with port
    // 2101 gives "::1_2101", which safeName turns into "__1_2101".
    if (host.find(':') != std::string::npos) {
      const auto first = host.find_first_not_of('[');
      const auto last = host.find_last_not_of(']');
      host = first == std::string::npos ? "" : host.substr(first, last - first + 1);
    }
    if (host.empty()) host = "tcp";
    return safeName(fmt::format("{}_{}", host, config.TCPPort), "tcp");
  }
  std::string device = config.Port;
  // Both slash kinds count as separators, so "/dev/ttyUSB0" keeps "ttyUSB0".
  if (const auto slash = device.find_last_of("/\\"); slash != std::string::npos) {
    device = device.substr(slash + 1);
  }
  return safeName(device, "serial");
}

tervik::Result<RecordingPaths> recordingPath(const std::string& projectRoot,
                                             const std::string& baseName,
                                             const tervik::CivilTime& at,
                                             const source::CorrectionConfig& correction) {
  // year % 100 keeps two digits, and every part is zero-padded to two. The nanoseconds are padded
  // to nine, which keeps apart the names of recordings started in the same second.
  const std::string date = fmt::format("{:02}{:02}{:02}", at.year % 100, at.month, at.day);
  const std::string stem = fmt::format("{}_{}{:02}{:02}{:02}_{:09}", baseName, date, at.hour,
                                       at.minute, at.second, at.nanosecond);
  const fs::path root = fs::path(projectRoot).lexically_normal();
  const fs::path folder = root / date / "raw";
  RecordingPaths paths;
  if (!correction.LogToFile) {
    paths.device = (folder / (stem + ".log")).string();
  } else if (correction.MixedLog) {
    paths.device = (folder / (stem + "_mixed.log")).string();
    paths.correction = paths.device;
  } else {
    paths.device = (folder / (stem + ".log")).string();
    paths.correction = (folder / (stem + ".correction.log")).string();
  }
  // The base name is already a plain file name; this guards the composition itself.
  if (fs::path(paths.device).lexically_normal().parent_path() != folder) {
    return tervik::Fail(tervik::Error::New("recording path escapes the projects folder"));
  }
  return paths;
}

}  // namespace korvex::ui
