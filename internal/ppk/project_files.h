// The small file utilities every PPK step uses: copying an input without letting a file that
// changes meanwhile pass as complete, carrying a file's ".tag" sidecar along, publishing by a
// move that never replaces anything, and recognising RINEX files by their first header line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::ppk {

// Copies the regular file `source` to the new file `target` (created exclusively, 0600), checking
// `ctx` before every read. Fails with "<source> is not a regular file", "<source> changed while
// copying" (its size or modification time changed, or fewer or more bytes came than it had), or
// the open, read, write or close error. The target gets the source's modification time as its
// access and modification time. A partial target is left for the caller's staging folder.
tervik::Error copyPPKSource(const tervik::Context& ctx, const std::string& source,
                            const std::string& target);

// Copies `source`.tag to `target`.tag with copyPPKSource when it exists and is a regular file;
// nothing when it is absent or something else. Other errors looking at it are returned.
tervik::Error copyPPKTag(const tervik::Context& ctx, const std::string& source,
                         const std::string& target);

// Moves a file or folder in one step and never replaces an existing target: that failure wraps
// tervik::ErrExist ("move <source> to <target>: file already exists").
tervik::Error movePPKFile(const std::string& source, const std::string& target);

// What the first header line of a RINEX file says.
struct rinexHeader {
  char type = 0;       // column 21: 'O', 'N', 'G', 'H', 'J', 'L', ...
  double version = 0;  // columns 1-9
  friend bool operator==(const rinexHeader&, const rinexHeader&) = default;
};

// The header of the first 80 bytes of a file: columns 61-80 must read "RINEX VERSION / TYPE"
// and columns 1-9 a decimal number; otherwise (and for fewer bytes) the zero header.
rinexHeader ppkRINEXHeader(std::string_view first);

// The type of the RINEX file at `path` from exactly its first 80 bytes; 0 for a shorter or
// unreadable file or one without the header.
char projectRINEXType(const std::string& path);

// Whether `ext` (".24o") is a short RINEX extension: four characters, digits second and third,
// the fourth, lower-cased, one of `kinds` ("o"; "nghjl").
bool ppkShortRINEXExtension(std::string_view ext, std::string_view kinds);

// Whether a file name is unfit for the project tree: it holds a backslash (a path separator in
// the project's stored selections) or a control character (which would break the lines of the
// solution header it is written into).
bool unsafeFileName(std::string_view name);

// `name` without its extension (from its last dot on).
std::string_view withoutExtension(std::string_view name);

// The runs of decimal digits in `text`, left to right, and the value of such a run (of at most
// nine digits).
std::vector<std::string_view> digitRuns(std::string_view text);
int digitsValue(std::string_view digits);

// The year of a two-digit year in a file name: 1969-2068.
inline int fileNameYear(int yy) { return yy >= 69 ? 1900 + yy : 2000 + yy; }

// The last component of `path`.
std::string fileName(const std::string& path);

// "<op> <path>: <reason>", wrapping the OS error `err`.
tervik::Error pathError(const char* op, const std::string& path, int err);

// Writes all of `data` to the descriptor `fd` of the file `path`; closes it.
tervik::Error writeAll(int fd, const std::string& path, std::span<const std::uint8_t> data);
tervik::Error closeFile(int fd, const std::string& path);

// ASCII case-insensitive comparisons of file names, and lower-casing.
std::string lowerASCII(std::string_view s);
bool equalFold(std::string_view a, std::string_view b);
bool hasSuffixFold(std::string_view s, std::string_view suffix);

}  // namespace korvex::ppk
