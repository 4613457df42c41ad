// Reading a dataset file: opening only regular files, reading in 64 KiB blocks with the context
// checked after every block, and the SHA-256 of every byte read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/function_ref.h"
#include "tervik/crypto/sha256.h"

namespace korvex::source::detail {

inline constexpr std::size_t kReadBlock = 65536;

// A file opened for reading. Only regular files are opened: the path is checked before the open,
// which never blocks (a FIFO) and cannot reach a device, and the open file is checked again.
class datasetFile {
 public:
  // Errors: the OS error of stat/open ("open /x: no such file or directory"), or "select a
  // regular file".
  static tervik::Result<datasetFile> Open(const std::string& path);

  datasetFile(datasetFile&& other) noexcept;
  datasetFile& operator=(datasetFile&&) = delete;
  ~datasetFile();

  std::int64_t Size() const { return size_; }

  // Reads to the end in blocks of at most kReadBlock bytes, calling `block` for each; a block
  // error stops the read and is returned. After every block a cancelled context returns its
  // error, so a cancelled load of a large file stops promptly.
  tervik::Error ReadBlocks(const tervik::Context& ctx,
                           tervik::FunctionRef<tervik::Error(std::span<const std::uint8_t>)> block);

 private:
  datasetFile(int fd, std::string path, std::int64_t size)
      : fd_(fd), path_(std::move(path)), size_(size) {}
  int fd_ = -1;
  std::string path_;
  std::int64_t size_ = 0;
};

// Incremental SHA-256 of the bytes read.
using sha256 = tervik::SHA256;

}  // namespace korvex::source::detail
