#include "tervik/corrsource/source_plan.h"

#include "tervik/transport/hostport.h"

namespace tervik::corrsource {
namespace {

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

Result<SourcePlan> PlanSource(const Config& config) {
  SourcePlan plan;
  Result<SourceURI> uri = ParseSourceURI(config.URI);
  if (!uri || (uri->Scheme != "tcpcli" && uri->Scheme != "ntripcli")) {
    return Fail(Error::New("corrsource: expected tcpcli/ntripcli URI without credentials, query or fragment"));
  }
  plan.URI = std::move(*uri);
  if (config.Timeout < Duration::zero() || config.WriteTimeout < Duration::zero()) {
    return Fail(Error::New("corrsource: negative timeout"));
  }
  plan.Timeout = config.Timeout == Duration::zero() ? kDefaultTimeout : config.Timeout;
  plan.WriteTimeout = config.WriteTimeout == Duration::zero() ? kDefaultWriteTimeout : config.WriteTimeout;
  if (config.Username.find(':') != std::string::npos || hasLineBreak(config.Username) ||
      hasLineBreak(config.Password)) {
    return Fail(Error::New("corrsource: invalid Basic authentication fields"));
  }
  std::string port = plan.URI.Port;
  if (plan.URI.Scheme == "tcpcli") {
    const bool pathless = plan.URI.Path.empty() || plan.URI.Path == "/";
    if (!pathless || config.TLS || !config.Username.empty() || !config.Password.empty()) {
      return Fail(Error::New("corrsource: tcpcli accepts only host and port"));
    }
    if (port.empty()) return Fail(Error::New("corrsource: TCP port required"));
  } else {
    plan.NTRIP = true;
    if (plan.URI.Path.empty() || plan.URI.Path == "/") {
      return Fail(Error::New("corrsource: NTRIP mountpoint required"));
    }
    if (port.empty()) port = std::string(kDefaultNTRIPPort);
  }
  plan.Address = transport::JoinHostPort(plan.URI.Host, port);
  return plan;
}

}  // namespace tervik::corrsource
