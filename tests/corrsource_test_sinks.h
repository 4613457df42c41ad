// Sinks for the correction client tests: one that keeps every byte, one in front of a real
// receiver (which the GGA uplink needs), and a bounded run of Forward.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "tervik/base/context.h"
#include "tervik/corrsource/forward.h"
#include "tervik/receiver/gga_forwarder.h"
#include "tervik/receiver/receiver.h"

namespace korvex::testing {

// Keeps everything it is handed.
class CollectingSink : public tervik::corrsource::RawSink {
 public:
  tervik::Error Write(const tervik::Context&, std::span<const std::uint8_t> data) override {
    std::lock_guard lock(mu_);
    got_.append(data.begin(), data.end());
    return {};
  }
  std::string Got() {
    std::lock_guard lock(mu_);
    return got_;
  }

 private:
  std::mutex mu_;
  std::string got_;
};

// Writes to a receiver and starts GGA forwarders on it.
class ReceiverSink : public tervik::corrsource::GGASink {
 public:
  explicit ReceiverSink(tervik::receiver::Receiver& receiver) : receiver_(receiver) {}
  tervik::Error Write(const tervik::Context& ctx, std::span<const std::uint8_t> data) override {
    return receiver_.Write(ctx, data);
  }
  tervik::Result<std::shared_ptr<tervik::receiver::GGAForwarder>> StartGGAForwarder(
      const tervik::Context& ctx, tervik::receiver::GGAOptions options,
      tervik::receiver::GGASendFunc send) override {
    auto started = tervik::receiver::StartGGAForwarder(receiver_, ctx, options, std::move(send));
    if (!started) return tervik::Fail(started.error());
    return std::shared_ptr<tervik::receiver::GGAForwarder>(std::move(*started));
  }

 private:
  tervik::receiver::Receiver& receiver_;
};

// Forward under a 20 s bound, so that a client that fails to end cannot hang the test: the
// test then sees "context deadline exceeded" instead of the error it expects.
inline tervik::corrsource::ForwardResult BoundedForward(const tervik::corrsource::Config& config,
                                                        tervik::corrsource::RawSink* sink) {
  auto [ctx, cancel] = tervik::WithTimeout(tervik::Context::Background(), std::chrono::seconds(20));
  tervik::corrsource::ForwardResult result = tervik::corrsource::Forward(ctx, config, sink);
  cancel();
  return result;
}

inline tervik::corrsource::Config NTRIPConfig(const std::string& address, const std::string& mount = "MP") {
  tervik::corrsource::Config config;
  config.URI = "ntripcli://" + address + "/" + mount;
  return config;
}

}  // namespace korvex::testing
