// A Writer that collects everything written into a string (exports build their text this way).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tervik/base/io.h"

namespace tervik {

class StringWriter final : public Writer {
 public:
  IOResult Write(std::span<const std::uint8_t> data) override {
    text.append(reinterpret_cast<const char*>(data.data()), data.size());
    return {data.size(), {}};
  }
  std::string text;
};

}  // namespace tervik
