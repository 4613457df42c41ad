// Where the RTKLIB tools are and whether they can be run. The tools live in the tool folder (the
// setting rtklib_bin, "bin/3rd" beside the executable by default); on Linux they are also taken
// from PATH, where Debian's rtklib package puts them. A tool that is there but is no executable
// for this machine is reported and left alone for the user to move away.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tervik/base/error.h"

namespace korvex::ppk {

// Which tool of the pair.
enum class rtklibTool { convbin = 0, rnx2rtkp = 1 };

// How the RTKLIB tools look on one platform.
struct rtklibPlatform {
  std::array<std::string_view, 2> toolNames;  // by rtklibTool
  // Whether the file at a path is an executable the tools can be.
  bool (*validExecutable)(const std::string& path);
  bool searchPath;  // after the tool folder, look in PATH
  bool downloads;   // missing tools are installed from the release archive
  // The text for a missing tool, by rtklibTool.
  std::array<std::string_view, 2> missingHints;
  // What follows "<name> is invalid. Move it out of <folder>" in the report of a bad tool.
  std::string_view invalidAdvice;
};

// The Windows build: convbin.exe and rnx2rtkp.exe of the release archive, PE images.
extern const rtklibPlatform windowsRTKLIB;
// Linux: convbin and rnx2rtkp from the tool folder or PATH (the rtklib package), ELF images.
extern const rtklibPlatform linuxRTKLIB;
// The platform this program was built for.
const rtklibPlatform& nativeRTKLIB();

// The tool folder: `setting` ("bin/3rd" when empty), cleaned when absolute, else joined to
// `programFolder` (the folder that holds the project root).
std::string rtklibToolDirectory(std::string_view setting, const std::string& programFolder);

// The path of `tool`: `dir`/name when anything of that name is there; otherwise, where the
// platform searches PATH, the first absolute PATH entry holding an executable file of that name;
// otherwise `dir`/name (missing).
std::string findRTKLIBTool(const std::string& dir, rtklibTool tool,
                           const rtklibPlatform& platform = nativeRTKLIB());

// No error when the tool at `path` can be run. A missing tool (nothing of that name, not even a
// dangling link) gives an error wrapping tervik::ErrNotExist; another look-up failure the
// diagnostic "Check RTKLIB tool failed" with its cause; anything but a regular valid executable
// the diagnostic "<name> is invalid. Move it out of <folder><advice>".
tervik::Error checkRTKLIBTool(const std::string& path,
                              const rtklibPlatform& platform = nativeRTKLIB());

// checkRTKLIBTool for `tool` found in `dir`, with a missing tool reported as the diagnostic of
// the platform's hint; the path of a usable tool.
tervik::Result<std::string> requireRTKLIBTool(const std::string& dir, rtklibTool tool,
                                              const rtklibPlatform& platform = nativeRTKLIB());

// Whether the file at `path` is an ELF executable or position-independent executable (with a
// program interpreter) for this machine, every program header lying within the file.
bool validELFExecutable(const std::string& path);

// Whether the file at `path` is a Windows executable (not a DLL) with at least one section,
// every section's data within the file, and a PE32 header for x86 or a PE32+ header for x64.
bool validPEExecutable(const std::string& path);

}  // namespace korvex::ppk
