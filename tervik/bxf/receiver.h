// Message-rate configuration of the receiver over its ALS command protocol: set or poll one
// output message's rate (CFG_MSG) and store the configuration (CFG_SAVE). Each command is one
// Request of the receiver link, so it needs a context deadline, runs alone, and a command the
// receiver does not answer in time stops the link.
#pragma once

#include <cstdint>
#include <memory>

#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/receiver/receiver.h"

namespace tervik::bxf {

// A negative acknowledge: "receiver rejected command".
extern const Error ErrNAK;

class Receiver {
 public:
  explicit Receiver(std::shared_ptr<receiver::Receiver> link) : link_(std::move(link)) {}

  // Sets the output rate of message `id` on all ports. Errors: those of Request, ErrNAK.
  Error SetMessageRate(const Context& ctx, std::uint16_t id, std::uint8_t rate);

  // The output rate of message `id`. Errors: those of Request, ErrNAK.
  Result<std::uint8_t> PollMessageRate(const Context& ctx, std::uint16_t id);

  // Stores the current configuration in non-volatile memory. Errors: those of Request, ErrNAK.
  Error SaveConfiguration(const Context& ctx);

 private:
  Error command(const Context& ctx, const std::vector<std::uint8_t>& packet);

  std::shared_ptr<receiver::Receiver> link_;
};

}  // namespace tervik::bxf
