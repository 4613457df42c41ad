#include "tervik/protocol/als/packet.h"

namespace tervik::als {

std::vector<std::uint8_t> GenerateALSPacket(std::uint16_t id, std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> p;
  p.reserve(payload.size() + HEADER_SIZE);
  p.push_back(ALS_PREAMB0);
  p.push_back(ALS_PREAMB1);
  p.push_back(static_cast<std::uint8_t>(id >> 8));
  p.push_back(static_cast<std::uint8_t>(id & 0xFF));
  p.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
  p.push_back(static_cast<std::uint8_t>((payload.size() >> 8) & 0xFF));
  p.insert(p.end(), payload.begin(), payload.end());
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  for (std::size_t i = 2; i < p.size(); ++i) {
    a = static_cast<std::uint8_t>(a + p[i]);
    b = static_cast<std::uint8_t>(b + a);
  }
  p.push_back(a);
  p.push_back(b);
  return p;
}

std::vector<std::uint8_t> ConfigMessage(std::uint16_t id, std::uint8_t rate, std::uint8_t portMask) {
  const std::uint8_t payload[] = {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF), rate,
                                  portMask};
  return GenerateALSPacket(CFG_MSG, payload);
}

std::vector<std::uint8_t> PollMsgConfig(std::uint16_t id) {
  const std::uint8_t payload[] = {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)};
  return GenerateALSPacket(CFG_MSG, payload);
}

std::vector<std::uint8_t> ConfigSave() {
  const std::uint8_t payload[] = {0, 0, 0, 0, 7, 0, 0, 0};
  return GenerateALSPacket(CFG_SAVE, payload);
}

}  // namespace tervik::als
