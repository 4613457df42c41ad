#include "tervik/bxf/receiver.h"

#include "tervik/protocol/als/packet.h"

namespace tervik::bxf {
namespace {

using receiver::Frame;
using receiver::Protocol;

constexpr std::uint8_t kPortsAll = 0xFF;

bool isAck(const Frame& f, std::uint16_t kind, std::uint8_t cls, std::uint8_t msg) {
  return f.Protocol == Protocol::ALS && f.Data.size() == 10 && f.ID == kind && f.Data[6] == cls &&
         f.Data[7] == msg;
}

bool acknowledges(const Frame& f, std::uint8_t cls, std::uint8_t msg) {
  return isAck(f, als::ACK_ACK, cls, msg) || isAck(f, als::ACK_NACK, cls, msg);
}

}  // namespace

const Error ErrNAK = Error::New("receiver rejected command");

Error Receiver::command(const Context& ctx, const std::vector<std::uint8_t>& packet) {
  const std::uint8_t cls = packet[2];
  const std::uint8_t msg = packet[3];
  auto answer = link_->Request(ctx, packet, [cls, msg](const Frame& f) { return acknowledges(f, cls, msg); });
  if (!answer) return answer.error();
  return answer->ID == als::ACK_NACK ? ErrNAK : Error{};
}

Error Receiver::SetMessageRate(const Context& ctx, std::uint16_t id, std::uint8_t rate) {
  return command(ctx, als::ConfigMessage(id, rate, kPortsAll));
}

Error Receiver::SaveConfiguration(const Context& ctx) { return command(ctx, als::ConfigSave()); }

Result<std::uint8_t> Receiver::PollMessageRate(const Context& ctx, std::uint16_t id) {
  const std::uint8_t hi = static_cast<std::uint8_t>(id >> 8);
  const std::uint8_t lo = static_cast<std::uint8_t>(id & 0xFF);
  auto answer = link_->Request(ctx, als::PollMsgConfig(id), [hi, lo](const Frame& f) {
    const bool reply = f.Protocol == Protocol::ALS && f.ID == als::CFG_MSG && f.Data.size() > 10 &&
                       f.Data[6] == hi && f.Data[7] == lo;
    return reply || isAck(f, als::ACK_NACK, 0x06, 0x01);
  });
  if (!answer) return Fail(answer.error());
  if (answer->ID == als::ACK_NACK) return Fail(ErrNAK);
  return answer->Data[8];
}

}  // namespace tervik::bxf
