// Writing whole files so that they appear only complete: the data go to a temporary file in the
// target's folder, which is then moved over the target in one step. A failure leaves the old
// target (or none) and no temporary file behind.
#pragma once

#include <string>
#include <string_view>

#include "tervik/base/error.h"
#include "tervik/base/function_ref.h"

namespace tervik {

// What WriteFileAtomic does when the target already exists.
enum class Existing {
  Replace,  // the new data take its place in one step
  Keep,     // the write fails with an error wrapping ErrExist and the file stays as it is
};

// Writes `data` to `path`: the whole text goes to a temporary file in the same folder, is flushed
// to the storage device, and the temporary file is then moved onto `path` (and the folder flushed
// so the move survives a power cut). The new file gets permissions `perm` less the process's
// umask. Errors name the operation and the path ("open /x/r.json: permission denied",
// "rename /x/korvex.ini: file exists"); after any failure `path` is as it was and no temporary
// file is left.
Error WriteFileAtomic(const std::string& path, std::string_view data, unsigned perm = 0644,
                      Existing existing = Existing::Replace);

// Moves the file `from` to `to` in one step without ever replacing an existing `to`: the failure
// then wraps ErrExist. Uses renameat2(RENAME_NOREPLACE), or a hard link and unlink where the file
// system does not offer it (plain rename would silently replace the target).
Error RenameNoReplace(const std::string& from, const std::string& to);

namespace detail {

// The move WriteFileAtomic makes: (temporary, target, existing) -> errno-carrying error.
using MoveFunc = FunctionRef<Error(const std::string&, const std::string&, Existing)>;

// WriteFileAtomic with the final move supplied, so tests can fail it as a crash would.
Error writeFileAtomic(const std::string& path, std::string_view data, unsigned perm,
                      Existing existing, MoveFunc move);

// The move WriteFileAtomic uses: rename, or RenameNoReplace for Existing::Keep.
Error moveFile(const std::string& from, const std::string& to, Existing existing);

}  // namespace detail

}  // namespace tervik
