// ALS binary packets as the system writes them, and the receiver configuration commands built
// from them: CFG_MSG (set or poll one message's output rate) and CFG_SAVE.
//
// Packet: F1 D9, class, message, little-endian payload length, payload, and the 8-bit Fletcher
// checksum over class through payload (the rule the frame decoder checks).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tervik::als {

inline constexpr std::uint8_t ALS_PREAMB0 = 0xF1;
inline constexpr std::uint8_t ALS_PREAMB1 = 0xD9;
// Header and checksum bytes around the payload.
inline constexpr std::size_t HEADER_SIZE = 8;

inline constexpr std::uint16_t CFG_MSG = 0x0601;
inline constexpr std::uint16_t CFG_SAVE = 0x0609;
inline constexpr std::uint16_t ACK_NACK = 0x0500;
inline constexpr std::uint16_t ACK_ACK = 0x0501;
inline constexpr std::uint16_t MSG_NAV_PVT = 0x01C2;

// A packet with identifier `id` (class x 256 + message) around `payload`.
std::vector<std::uint8_t> GenerateALSPacket(std::uint16_t id, std::span<const std::uint8_t> payload);

// CFG_MSG set: the output rate of message `id` on the ports of `portMask`.
std::vector<std::uint8_t> ConfigMessage(std::uint16_t id, std::uint8_t rate, std::uint8_t portMask);

// CFG_MSG poll: asks for the output rate of message `id`.
std::vector<std::uint8_t> PollMsgConfig(std::uint16_t id);

// CFG_SAVE: stores the configuration in non-volatile memory.
std::vector<std::uint8_t> ConfigSave();

}  // namespace tervik::als
