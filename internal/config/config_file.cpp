#include "internal/config/config_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "internal/config/app_ini.h"
#include "internal/config/legacy_config.h"
#include "tervik/base/file.h"
#include "tervik/base/os_error.h"

namespace korvex::config {
namespace {

namespace fs = std::filesystem;

// A configuration is a few kilobytes; the cap keeps a mistaken path (a device, a huge file) from
// hanging the start.
constexpr std::size_t kMaxFile = 4 << 20;

tervik::Result<std::string> readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tervik::Fail(tervik::Wrap(tervik::Errno(errno), "open " + path));
  std::string data;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return tervik::Fail(tervik::Wrap(tervik::Errno(err), "read " + path));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > kMaxFile) {
      ::close(fd);
      return tervik::Fail(tervik::Errorf("read {}: file larger than 4 MiB", path));
    }
  }
  ::close(fd);
  return data;
}

std::string withoutExtension(std::string_view exe) {
  const std::size_t slash = exe.find_last_of("/\\");
  const std::size_t dot = exe.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    exe = exe.substr(0, dot);
  }
  return std::string(exe);
}

}  // namespace

tervik::Result<ConfigPaths> configPathsFor(std::string_view exe, bool exeFolderWritable,
                                           std::string_view xdgConfigHome, std::string_view home) {
  std::string folder;
  if (xdgConfigHome.starts_with('/')) {
    folder = std::string(xdgConfigHome);
  } else if (!home.empty()) {
    folder = (fs::path(home) / ".config").string();
  }
  ConfigPaths paths;
  if (!folder.empty()) paths.Legacy = (fs::path(folder) / "VORNHALT" / "Korvex" / "app.json").string();
  if (exeFolderWritable) {
    paths.INI = withoutExtension(exe) + ".ini";
  } else if (!folder.empty()) {
    paths.INI = (fs::path(folder) / "korvex" / "korvex.ini").string();
  } else {
    return tervik::Fail(tervik::Error::New("no configuration folder: $HOME is not set"));
  }
  return paths;
}

tervik::Result<ConfigPaths> locateAppConfig() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return tervik::Fail(tervik::Wrap(tervik::Errno(ec.value()), "locate application configuration"));
  }
  const bool writable = ::access(exe.parent_path().c_str(), W_OK) == 0;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  auto paths = configPathsFor(exe.string(), writable, xdg != nullptr ? xdg : "",
                              home != nullptr ? home : "");
  if (!paths) return tervik::Fail(tervik::Wrap(paths.error(), "locate application configuration"));
  return paths;
}

tervik::Result<AppConfig> readAppConfig(const std::string& path) {
  auto text = readFile(path);
  if (!text) return tervik::Fail(text.error());
  auto c = decodeAppINI(*text);
  if (!c) return tervik::Fail(tervik::Wrap(c.error(), "read " + path));
  return c;
}

tervik::Error publishAppConfig(const std::string& path, bool replace, const AppConfig& c) {
  if (tervik::Error err = c.Validate()) return tervik::Wrap(err, "save " + path);
  const tervik::Existing existing = replace ? tervik::Existing::Replace : tervik::Existing::Keep;
  if (tervik::Error err = tervik::WriteFileAtomic(path, encodeAppINI(c), 0644, existing)) {
    return tervik::Wrap(err, "save " + path);
  }
  return {};
}

tervik::Error saveChangedAppConfig(const std::string& path, AppConfig previous, AppConfig next) {
  previous.Correction.Password.clear();
  next.Correction.Password.clear();
  if (previous == next) return {};
  auto onDisk = readAppConfig(path);
  if (!onDisk) return tervik::Wrap(onDisk.error(), "save " + path);
  if (*onDisk != previous) {
    return tervik::Errorf(
        "save {}: configuration changed on disk; restart korvex before saving settings", path);
  }
  return publishAppConfig(path, true, next);
}

tervik::Result<AppConfig> loadAppConfig(const ConfigPaths& paths) {
  auto loaded = readAppConfig(paths.INI);
  if (loaded || !tervik::Is(loaded.error(), tervik::ErrNotExist)) return loaded;

  AppConfig c = defaultAppConfig();
  if (!paths.Legacy.empty()) {
    auto text = readFile(paths.Legacy);
    if (text) {
      auto migrated = decodeLegacyAppConfig(*text);
      if (!migrated) return tervik::Fail(tervik::Wrap(migrated.error(), "migrate " + paths.Legacy));
      c = std::move(*migrated);
    } else if (!tervik::Is(text.error(), tervik::ErrNotExist)) {
      return tervik::Fail(tervik::Wrap(text.error(), "migrate " + paths.Legacy));
    }
  }
  std::error_code ec;
  fs::create_directories(fs::path(paths.INI).parent_path(), ec);
  if (ec) {
    return tervik::Fail(tervik::Wrap(tervik::Errno(ec.value()), "save " + paths.INI));
  }
  if (tervik::Error err = publishAppConfig(paths.INI, false, c)) {
    if (tervik::Is(err, tervik::ErrExist)) return readAppConfig(paths.INI);
    return tervik::Fail(err);
  }
  return c;
}

}  // namespace korvex::config
