// The update package: a ZIP file holding the new executable and nothing else. Both checks work on
// an open descriptor, so the bytes that were hashed are the bytes that are extracted, whatever
// happens to the file's name meanwhile.
#pragma once

#include "internal/update/manifest.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::update {

// Hashes the file behind `fd` from its start (at most the signed size + 1 bytes).
// Error: "staged package does not match the signed size or SHA-256", or the read error.
tervik::Error VerifyArchive(int fd, const Manifest& manifest);

// Checks that the ZIP behind `zipFd` holds exactly one entry, the regular file "korvex" of
// 1 byte to 256 MiB, and copies it to `destinationFd` (-1: read and drop it). `ctx` ends the copy.
// Errors: "portable update must contain only korvex", "invalid update package: <reason>",
// "unexpected executable size", ctx.Err(), or the write error.
tervik::Error ExtractProgram(const tervik::Context& ctx, int zipFd, int destinationFd);

}  // namespace korvex::update
