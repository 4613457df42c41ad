#include "internal/ppk/base_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/input_role.h"
#include "internal/ppk/project_files.h"
#include "internal/ppk/projects.h"
#include "internal/ppk/roles.h"
#include "internal/ppk/staging.h"
#include "tervik/base/file.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxSelection = 4096;

// Device names Windows reserves in every folder; a selection naming one could not be a file.
bool reservedName(std::string_view part) {
  std::string base(part.substr(0, part.find('.')));
  std::transform(base.begin(), base.end(), base.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

// The parts of a stored selection, split at either separator ("\" as Windows writes it, "/"),
// when it is a plain relative path inside its folder.
std::optional<std::vector<std::string_view>> selectionParts(std::string_view text) {
  if (text.empty() || text.front() == '/' || text.front() == '\\') return std::nullopt;
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find_first_of("/\\", start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (std::string_view part : parts) {
    if (part.empty() || part == "." || part == ".." || reservedName(part) ||
        part.find(':') != std::string_view::npos || unsafeFileName(part)) {
      return std::nullopt;
    }
  }
  return parts;
}

// Whether `path` lies inside `folder`, also once links are followed.
bool inside(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  const fs::path realFolder = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path realPath = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const auto rel = realPath.lexically_relative(realFolder);
  return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

// The text of a "current" file (at most kMaxSelection + 1 bytes); nothing when there is none.
tervik::Result<std::optional<std::string>> readSelection(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return tervik::Fail(pathError("open", path, errno));
  }
  std::string text(kMaxSelection + 1, '\0');
  std::size_t got = 0;
  int err = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (err != 0) return tervik::Fail(pathError("read", path, err));
  text.resize(got);
  return std::optional<std::string>(std::move(text));
}

}  // namespace

std::string roverBaseDirectory(const std::string& rover, int role) {
  const fs::path raw = fs::path(rover).parent_path();
  return (raw.parent_path() / "base" / fs::path(rover).filename() /
          ppkRoles[static_cast<std::size_t>(role)])
      .string();
}

tervik::Result<int> archiveRoverBase(const tervik::Context& ctx, const std::string& rover,
                                     const std::string& source) {
  const std::string name = fs::path(source).filename().string();
  if (unsafeFileName(name)) {
    return tervik::Fail(
        ppkDiagnostic("select a file whose name has no backslash or control characters"));
  }
  auto role = ppkInputRole(ctx, source);
  if (!role) return tervik::Fail(role.error());
  const std::string folder = roverBaseDirectory(rover, *role);
  if (tervik::Error err = makeFolders(folder)) return tervik::Fail(err);
  auto staging = stagingFolder::Make(folder, ".import-");
  if (!staging) return tervik::Fail(staging.error());
  if (tervik::Error err = copyPPKSource(ctx, source, staging->Join(name))) return tervik::Fail(err);
  if (tervik::Error err = copyPPKTag(ctx, source, staging->Join(name))) return tervik::Fail(err);
  if (tervik::Error err = ctx.Err()) return tervik::Fail(err);
  const std::string input = "input-" + std::string(staging->RandomPart());
  if (tervik::Error err = movePPKFile(staging->Path(), (fs::path(folder) / input).string())) {
    return tervik::Fail(err);
  }
  staging->Keep();
  if (tervik::Error err = tervik::WriteFileAtomic((fs::path(folder) / "current").string(),
                                                  input + "\\" + name, 0644)) {
    return tervik::Fail(err);
  }
  return *role;
}

tervik::Result<std::array<std::string, 3>> roverPPKInputs(const std::string& rover) {
  std::array<std::string, 3> inputs;
  inputs[kRover] = rover;
  for (int role : {kBaseObservation, kBaseNavigation}) {
    const fs::path folder = roverBaseDirectory(rover, role);
    const fs::path current = folder / "current";
    auto text = readSelection(current.string());
    if (!text) return tervik::Fail(text.error());
    if (!text->has_value()) continue;
    const auto parts = (*text)->size() <= kMaxSelection ? selectionParts(**text) : std::nullopt;
    fs::path selected = folder;
    if (parts) {
      for (std::string_view part : *parts) selected /= part;
    }
    if (!parts || !inside(folder, selected)) {
      return tervik::Fail(ppkDiagnostic(
          fmt::format("invalid {} selection", ppkRoles[static_cast<std::size_t>(role)])));
    }
    inputs[static_cast<std::size_t>(role)] = selected.string();
  }
  return inputs;
}

}  // namespace korvex::ppk
