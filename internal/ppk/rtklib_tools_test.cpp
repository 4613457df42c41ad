/*
 * Tests the ELF and PE validators, the sorting of tools into missing, invalid or fine, the PATH
 * search order and the tool folder resolution. Several checks need Debian's rtklib tools in
 * /usr/bin and a loaded libstdc++. The PATH test changes the working folder and PATH, and restores
 * both before it ends.
 */
#include "internal/ppk/rtklib_tools.h"

#include <elf.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/pe_fixtures.h"
#include "tervik/base/os_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;
using korvex::testing::ReadFile;
using korvex::testing::TempDir;
using testing::minimalPE;
using testing::peImage;

// A shared library this test has loaded: an ELF image for this machine without an interpreter.
std::string loadedLibrary() {
  // Takes the first mapping of this process that names libstdc++.so, reading the path from its
  // first slash.
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash != std::string::npos && line.find("libstdc++.so") != std::string::npos)
      return line.substr(slash);
  }
  return {};
}

// Sets PATH for the life of the object.
class PathVariable {
 public:
  explicit PathVariable(const std::string& value) {
    if (const char* old = ::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathVariable() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(ValidELFExecutable, DebianToolsPassLibrariesScriptsAndDamagedCopiesFail) {
  EXPECT_TRUE(validELFExecutable("/usr/bin/convbin"));
  EXPECT_TRUE(validELFExecutable("/usr/bin/rnx2rtkp"));
  TempDir dir;
  const std::string tool = ReadFile("/usr/bin/rnx2rtkp");
  ASSERT_GT(tool.size(), 4096u);
  std::string foreign = tool;
  // The copy differs only in its two machine bytes, so its rejection comes from the machine check
  // alone.
  foreign[offsetof(Elf64_Ehdr, e_machine)] = static_cast<char>(EM_AARCH64);
  foreign[offsetof(Elf64_Ehdr, e_machine) + 1] = 0;
  const std::string library = loadedLibrary();
  ASSERT_FALSE(library.empty());
  // A shared library has no program interpreter, so it fails even though it is built for this
  // machine.
  EXPECT_FALSE(validELFExecutable(library));
  EXPECT_FALSE(validELFExecutable(dir.Write("truncated", tool.substr(0, tool.size() / 2))));
  EXPECT_FALSE(validELFExecutable(dir.Write("arm", foreign)));
  EXPECT_FALSE(validELFExecutable(dir.Write("script", "#!/bin/sh\necho convbin\n")));
  // Just the 64-byte ELF header: the program headers it points to lie outside the file.
  EXPECT_FALSE(validELFExecutable(dir.Write("header-only", tool.substr(0, 64))));
  // A folder is not a file and fails.
  EXPECT_FALSE(validELFExecutable(dir.path().string()));
  EXPECT_FALSE(validELFExecutable(dir.File("missing")));
}

// Covers the machine and header-kind pairing, DLL or object flags, a missing section, section data
// past the file's end, and the MZ signature and file size.
TEST(ValidPEExecutable, FourRules) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    bool want;
  } cases[] = {
      {"x86.exe", minimalPE(), true},
      {"x64.exe", minimalPE({.machine = 0x8664, .magic = 0x20b, .characteristics = 0x0022}), true},
      {"pe32plus-x86.exe", minimalPE({.machine = 0x014c, .magic = 0x20b}), false},
      {"pe32-x64.exe", minimalPE({.machine = 0x8664, .magic = 0x10b}), false},
      {"library.dll", minimalPE({.characteristics = 0x2102}), false},
      {"object.obj", minimalPE({.characteristics = 0x0100}), false},
      {"no-sections.exe", minimalPE({.sections = 0}), false},
      {"truncated.exe", minimalPE({.sections = 2, .cut = 1}), false},
      {"two.exe", minimalPE({.sections = 2}), true},
      {"not-mz.exe", "ZM" + minimalPE().substr(2), false},
      {"tiny.exe", "MZ", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(validPEExecutable(dir.Write(c.name, c.bytes)), c.want) << c.name;
}

TEST(CheckRTKLIBTool, MissingInvalidOrFine) {
  TempDir dir;
  // The default platform here is Linux, as the advice text below shows.
  EXPECT_TRUE(tervik::Is(checkRTKLIBTool(dir.File("convbin")), tervik::ErrNotExist));
  fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
  fs::create_directory(dir.File("folder"));
  const std::string invalid = " is invalid. Move it out of " + dir.path().string() +
                              ", then make sure the rtklib package is installed.";
  // A dangling link and a folder are present but are not regular files, so both are reported as
  // invalid.
  for (const char* name : {"dangling", "folder"}) {
    EXPECT_EQ(ppkDiagnosticText(checkRTKLIBTool(dir.File(name))).value_or(""), name + invalid);
  }
  EXPECT_EQ(ppkDiagnosticText(checkRTKLIBTool(dir.Write("rnx2rtkp", "#!/bin/sh\n"))).value_or(""),
            "rnx2rtkp" + invalid);
  EXPECT_FALSE(checkRTKLIBTool("/usr/bin/convbin"));
  // The Windows check only reads the file, so it also passes on Linux.
  EXPECT_FALSE(checkRTKLIBTool(dir.Write("convbin.exe", minimalPE()), windowsRTKLIB));
}

TEST(FindRTKLIBTool, ToolFolderFirstThenAbsolutePathEntries) {
  TempDir dir;
  for (const char* folder : {"rel", "bin", "tools"}) fs::create_directories(dir.path() / folder);
  for (const char* script : {"rel/convbin", "bin/rnx2rtkp"}) {
    dir.Write(script, "#!/bin/sh\n");
    ::chmod(dir.File(script).c_str(), 0755);
  }
  const fs::path previous = fs::current_path();
  // From the temporary folder, the relative entry "rel" would resolve to rel/convbin.
  fs::current_path(dir.path());
  {
    // The empty and the relative entry would find rel/convbin from here; both are skipped.
    PathVariable path(":rel:" + dir.File("bin") + ":/usr/bin");
    // rel is skipped and bin holds only rnx2rtkp, so convbin comes from /usr/bin.
    EXPECT_EQ(findRTKLIBTool(dir.File("tools"), rtklibTool::convbin), "/usr/bin/convbin");
    EXPECT_EQ(findRTKLIBTool(dir.File("tools"), rtklibTool::rnx2rtkp), dir.File("bin/rnx2rtkp"));
    dir.Write("tools/convbin", "broken");
    // A non-executable file in the tool folder now wins over PATH.
    EXPECT_EQ(findRTKLIBTool(dir.File("tools"), rtklibTool::convbin), dir.File("tools/convbin"));
    // The Windows platform does not search PATH and uses the .exe name.
    EXPECT_EQ(findRTKLIBTool(dir.File("tools"), rtklibTool::convbin, windowsRTKLIB),
              dir.File("tools/convbin.exe"));
  }
  // Restores the working folder before TempDir removes the folder.
  fs::current_path(previous);
  {
    // A PATH holding only a nonexistent folder leaves rnx2rtkp missing everywhere.
    PathVariable path(dir.File("nothing"));
    auto missing = requireRTKLIBTool(dir.File("tools"), rtklibTool::rnx2rtkp);
    ASSERT_FALSE(missing);
    EXPECT_EQ(
        ppkDiagnosticText(missing.error()).value_or(""),
        "rnx2rtkp is missing. Install the rtklib package (apt install rtklib), or put rnx2rtkp "
        "into the RTKLIB tool folder.");
  }
  EXPECT_EQ(rtklibToolDirectory("", "/opt/korvex"), "/opt/korvex/bin/3rd");
  EXPECT_EQ(rtklibToolDirectory("tools/../rtk", "/opt/korvex"), "/opt/korvex/rtk");
  // lexically_normal merges the double slash but keeps the trailing one.
  EXPECT_EQ(rtklibToolDirectory("/srv//rtk/", "/opt/korvex"), "/srv/rtk/");
}

}  // namespace
}  // namespace korvex::ppk
