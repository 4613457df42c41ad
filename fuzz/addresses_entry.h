// Fuzz entry: the input as an address for every reader of addresses: the -in address, the
// general URL parser, the correction source address and host:port splitting.
#pragma once

#include "fuzz/support.h"
#include "internal/source/connection_config.h"
#include "internal/source/input_uri.h"
#include "internal/source/url.h"
#include "tervik/corrsource/source_uri.h"
#include "tervik/transport/hostport.h"

namespace korvex::fuzz {

inline void AddressesEntry(Bytes data, ErrorList errors = nullptr) {
  std::string_view text = AsText(data);

  if (auto in = korvex::source::ParseInputURI(text); !in) {
    Note(errors, in.error());
  } else {
    Require(in->Kind == "serial" || in->Kind == "tcpcli", "-in address of an unknown kind");
    (void)in->Apply(korvex::source::DefaultConnection());
  }

  if (auto url = korvex::source::ParseURL(text); !url) Note(errors, url.error());

  if (auto uri = tervik::corrsource::ParseSourceURI(text); !uri) {
    Note(errors, uri.error());
  } else {
    Require(!uri->Host.empty(), "source address without a host");
    // What the client sends must read back as the same path.
    auto again = tervik::corrsource::ParseSourceURI(uri->Scheme + "://" + uri->Authority +
                                                    tervik::corrsource::EscapePath(uri->Path));
    Require(again.has_value() && again->Path == uri->Path, "escaped source path reads back differently");
  }

  if (auto split = tervik::transport::SplitHostPort(text); !split) {
    Note(errors, split.error());
  } else {
    (void)tervik::transport::JoinHostPort(split->first, split->second);
  }
}

}  // namespace korvex::fuzz
