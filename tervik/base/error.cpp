#include "tervik/base/error.h"

namespace tervik {

Error Error::New(std::string text) {
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr}));
}

Error Error::Wrapping(std::string text, Error cause) {
  return Error(std::make_shared<const Node>(Node{std::move(text), std::move(cause.node_)}));
}

const std::string& Error::Text() const {
  static const std::string nil = "<nil>";
  return node_ ? node_->text : nil;
}

Error Error::Unwrap() const { return node_ ? Error(node_->cause) : Error(); }

Error Wrap(const Error& cause, std::string_view context) {
  std::string text(context);
  text += ": ";
  text += cause.Text();
  return Error::Wrapping(std::move(text), cause);
}

Error Join(const Error& first, const Error& second) {
  if (!first) return second;
  if (!second) return first;
  return Error::Wrapping(first.Text() + "\n" + second.Text(), first);
}

bool Is(const Error& err, const Error& target) {
  for (Error e = err; e; e = e.Unwrap()) {
    if (e == target) return true;
  }
  return !err && !target;
}

const Error ErrEOF = Error::New("EOF");
const Error ErrUnexpectedEOF = Error::New("unexpected EOF");
const Error ErrTimeout = Error::New("i/o timeout");
const Error ErrShortWrite = Error::New("short write");

}  // namespace tervik
