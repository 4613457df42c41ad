// Error values shared by every module: an immutable text with an optional wrapped cause.
//
// Errors are returned beside results, never thrown across module boundaries. A default-constructed
// Error is "no error". Sentinels (ErrClosed, ...) are ordinary Error values created once; they are
// compared by identity, so two errors with the same text are still different errors. Wrapping keeps
// the cause reachable for Is().
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tervik {

// Errors are values a caller must look at: dropping one needs a cast to void and a comment on why
// it cannot matter.
class [[nodiscard]] Error {
 public:
  // No error.
  Error() = default;

  // A new, distinct error with the given text.
  static Error New(std::string text);

  // An error whose text is `text` and which wraps `cause` (Go's fmt.Errorf with %w). The caller
  // builds the full text, usually with the cause's text at the end.
  static Error Wrapping(std::string text, Error cause);

  // True when this is an error.
  explicit operator bool() const { return node_ != nullptr; }

  // The full text; "<nil>" for no error.
  const std::string& Text() const;

  // The wrapped cause, or no error.
  Error Unwrap() const;

  // Identity: the same error value (or both no error).
  friend bool operator==(const Error& a, const Error& b) { return a.node_ == b.node_; }

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Node> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// "context: cause" wrapping `cause` (the common "save %s: %w" shape).
Error Wrap(const Error& cause, std::string_view context);

// An error formatted with {fmt} that wraps nothing.
template <typename... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error::New(fmt::format(format, std::forward<Args>(args)...));
}

// Both errors as one, their texts on separate lines (Go's errors.Join); no error when neither is
// one. The result wraps `first`, so Is still finds what `first` wraps.
Error Join(const Error& first, const Error& second);

// True when `err` or any error it wraps is `target` (identity).
bool Is(const Error& err, const Error& target);

// A value or the error that prevented it.
template <typename T>
using Result = std::expected<T, Error>;

// Shorthand for returning an error from a function that returns Result<T>.
inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }

// Shared sentinels whose texts reach users as they stand.
extern const Error ErrEOF;               // "EOF"
extern const Error ErrUnexpectedEOF;     // "unexpected EOF"
extern const Error ErrTimeout;           // "i/o timeout"
extern const Error ErrShortWrite;        // "short write"

}  // namespace tervik

template <>
struct fmt::formatter<tervik::Error> : fmt::formatter<std::string_view> {
  auto format(const tervik::Error& err, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(err.Text(), ctx);
  }
};
