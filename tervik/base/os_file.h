// An open file on disk: for code that writes long-lived files piece by piece (recordings: create
// exclusively, write, cut back, sync, close) and for code that reads files in blocks (replay). Errors name the operation and the path, as in
// "write /data/rover.ubx: no space left on device", and wrap the OS error (os_error.h).
//
// Whole-file replacement belongs to file.h; this type is for files that grow while they are open.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "tervik/base/error.h"
#include "tervik/base/io.h"

namespace tervik {

// What Stat reports.
struct FileInfo {
  bool regular = false;
  std::int64_t size = 0;
  std::uint64_t device = 0;  // with `inode`, identifies the file
  std::uint64_t inode = 0;
};

class File final : public Reader, public Writer {
 public:
  // Creates `path` for writing, failing with ErrExist (wrapped) if anything exists there. The
  // file gets permissions `perm` less the process's umask.
  static Result<File> CreateExclusive(const std::string& path, unsigned perm = 0644);

  // Opens `path` for reading. Opening never waits for a writer, even on a FIFO, so callers can
  // look at Stat before they read.
  static Result<File> OpenForReading(const std::string& path);

  // Takes over an open descriptor; `name` stands for the path in error texts.
  static File FromDescriptor(int fd, std::string name) { return File(fd, std::move(name)); }

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File() override;  // closes, ignoring the error; call Close to see it

  // Whether the file is open.
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  // Reads at the current position; ErrEOF at the end of the file.
  IOResult Read(std::span<std::uint8_t> buf) override;

  // One write at the current position. Fewer bytes than offered with no error happens (a full
  // disk reached mid-way); the next write then reports why.
  IOResult Write(std::span<const std::uint8_t> data) override;

  // Sets the length to `size` bytes / moves the position to `offset`.
  Error Truncate(std::int64_t size);
  Error Seek(std::int64_t offset);
  // The current position.
  Result<std::int64_t> Offset() const;
  Result<FileInfo> Stat() const;
  // Flushes data and metadata to stable storage.
  Error Sync();
  // Closes the file; later calls return "close <path>: file already closed".
  Error Close();

 private:
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  Error fail(const char* op, int err) const;

  int fd_ = -1;
  std::string path_;
};

// Whether two Stat results are the same file.
inline bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Whether paths `a` and `b` name the same file: equal as written, or both existing with the same
// device and inode (a hard link, a symbolic link, another spelling of the path).
bool SameFilePath(const std::string& a, const std::string& b);

}  // namespace tervik
