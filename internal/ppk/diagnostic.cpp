#include "internal/ppk/diagnostic.h"

namespace korvex::ppk {
namespace {

// Every diagnostic wraps this marker, so the chain walk can tell diagnostics from other errors.
const tervik::Error kDiagnostic = tervik::Error::New("ppk diagnostic");

}  // namespace

tervik::Error ppkDiagnostic(std::string text) {
  return tervik::Error::Wrapping(std::move(text), kDiagnostic);
}

std::optional<std::string> ppkDiagnosticText(const tervik::Error& err) {
  for (tervik::Error e = err; e; e = e.Unwrap()) {
    if (e.Unwrap() == kDiagnostic) return e.Text();
  }
  return std::nullopt;
}

}  // namespace korvex::ppk
