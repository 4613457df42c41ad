// The generic read loop that feeds a byte source through a fresh decoder, and a write that does
// not stop half-way. Shared by every user of a receiver stream (read loop, correction client,
// replay).
#pragma once

#include <cstdint>
#include <span>

#include "tervik/base/context.h"
#include "tervik/base/function_ref.h"
#include "tervik/base/io.h"
#include "tervik/receiver/decoder.h"

namespace tervik::receiver {

using RawFunc = FunctionRef<void(std::span<const std::uint8_t>)>;

// Reads `input` in chunks of up to 4096 bytes until the context ends or the source fails,
// feeding a fresh decoder and emitting its frames. `raw`, when given, sees each chunk before it is
// decoded (the chunk is valid only during the call). A read that returns nothing waits 1 ms (or
// until the context ends) before the next. Always returns an error: the context's, or the
// source's (end of stream included); bytes delivered together with a source error are decoded
// first.
Error Read(const Context& ctx, Reader& input, const RawFunc* raw, EmitFunc emit);

// Writes all of `data`, calling the writer until it has taken every byte. A writer error is
// returned unchanged; a reported count below 1 or above what was offered fails with ErrShortWrite.
Error WriteAll(Writer& writer, std::span<const std::uint8_t> data);

}  // namespace tervik::receiver
