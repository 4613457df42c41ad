#include "tervik/protocol/rtcm/msm.h"

#include <array>
#include <bit>
#include <cstring>

#include "tervik/protocol/rtcm/bits.h"
#include "tervik/protocol/rtcm/crc24q.h"

namespace tervik::rtcm {
namespace {

// Field widths per MSM level that the light view skips over or reads.
struct LevelLayout {
  int satelliteBits;     // per satellite: rough range (MSM5/7: also extended info and rate)
  int cellBitsBeforeCN;  // fine pseudorange, fine phase range, lock time, half-cycle
  int cnBits;
  int cellBitsAfterCN;  // fine phase-range rate
};

constexpr LevelLayout layoutFor(int level) {
  switch (level) {
    case 4:
      return {18, 42, 6, 0};
    case 5:
      return {36, 42, 6, 15};
    case 6:
      return {18, 55, 10, 0};
    default:
      return {36, 55, 10, 15};
  }
}

// Sequential reader. The first read that would pass the end of the payload fails the reader:
// it and every later read return 0, and err() reports where that read started. Callers check
// err() before acting on a value, so the first truncation is the one reported.
class bitReader {
 public:
  explicit bitReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint64_t read(int width) {
    if (!take(static_cast<std::size_t>(width))) return 0;
    const std::size_t start = pos_ - static_cast<std::size_t>(width);
    // Most fields lie within eight bytes that the payload holds whole: one load, two shifts.
    if (width <= 56 && start / 8 + 8 <= data_.size()) {
      std::uint64_t word;
      std::memcpy(&word, data_.data() + start / 8, 8);
      static_assert(std::endian::native == std::endian::little);
      word = std::byteswap(word);
      return (word << (start % 8)) >> (64 - width);
    }
    return GetBitU64(data_, start, width);
  }

  void skip(std::size_t bits) { take(bits); }

  // Bits left before the end (0 once failed).
  std::size_t left() const { return failed_ ? 0 : data_.size() * 8 - pos_; }

  Error err() const {
    if (!failed_) return {};
    return Errorf("rtcm: truncated MSM payload at bit {}", pos_);
  }

 private:
  bool take(std::size_t bits) {
    if (failed_) return false;
    if (bits > data_.size() * 8 - pos_) {
      failed_ = true;
      return false;
    }
    pos_ += bits;
    return true;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// The signal definitions of every system and slot, made once from SignalDefinitionFor: a parse
// copies the texts instead of searching the tables for each signal.
const SignalDefinition& signalDefinition(System system, std::uint8_t slot) {
  static const auto table = [] {
    std::array<std::array<SignalDefinition, 33>, 7> t;
    for (std::uint8_t id = 0; id < t.size(); ++id) {
      for (std::uint8_t s = 1; s <= 32; ++s) t[id][s] = SignalDefinitionFor(SystemForGNSSID(id), s);
    }
    return t;
  }();
  return table[GNSSID(system)][slot];
}

}  // namespace

Result<MSMMessage> ParseMSM(const RTCMMessage* message) {
  MSMMessage m;
  if (Error err = ParseMSM(message, m)) return Fail(err);
  return m;
}

Result<MSMMessage> ParseMSMPayload(std::span<const std::uint8_t> payload) {
  MSMMessage m;
  if (Error err = ParseMSMPayload(payload, m)) return Fail(err);
  return m;
}

Error ParseMSM(const RTCMMessage* message, MSMMessage& out) {
  if (!message) return Error::New("rtcm: nil message");
  const std::vector<std::uint8_t>& d = message->Data;
  if (d.size() <= 5 || d[0] != 0xD3 || d[1] >= 4) return Error::New("rtcm: invalid frame");
  const std::size_t length = (std::size_t{d[1] & 0x03u} << 8) | d[2];
  if (length <= 1 || d.size() != length + 6) return Error::New("rtcm: incomplete frame");
  const std::span<const std::uint8_t> frame(d);
  const std::uint32_t received = GetBitU(frame, (length + 3) * 8, 24);
  if (Rtk_CRC24q(frame.first(length + 3)) != received) {
    return Error::New("rtcm: invalid frame CRC24Q");
  }
  return ParseMSMPayload(frame.subspan(3, length), out);
}

Error ParseMSMPayload(std::span<const std::uint8_t> payload, MSMMessage& m) {
  bitReader r(payload);

  const std::uint64_t type = r.read(12);
  if (Error err = r.err()) return err;
  const rtcm::System system = SystemForMessageType(static_cast<int>(type));
  // Every system's MSM numbers start at a multiple of ten, so the last digit is the level.
  const int level = static_cast<int>(type % 10);
  if (system == rtcm::System{0} || level < 4) {
    return Errorf("rtcm: unsupported MSM message type {}", type);
  }
  const LevelLayout layout = layoutFor(level);

  // Every field is written, the lists in the storage they have.
  m.MessageType = static_cast<std::uint16_t>(type);
  m.Version = static_cast<std::uint8_t>(level);
  m.System = system;
  m.GNSSID = GNSSID(system);
  m.Constellation.assign(ConstellationName(system));
  m.StationID = static_cast<std::uint16_t>(r.read(12));
  m.TimeSystem.assign(TimeSystemName(system));
  if (system == rtcm::System::GLONASS) {
    m.GLONASSDayOfWeek = static_cast<std::uint8_t>(r.read(3));
    m.RawEpoch = static_cast<std::uint32_t>(r.read(27));
    m.RawEpochBits = 27;
  } else {
    m.GLONASSDayOfWeek = 0;
    m.RawEpoch = static_cast<std::uint32_t>(r.read(30));
    m.RawEpochBits = 30;
  }
  m.MultipleMessage = r.read(1) != 0;
  m.IssueOfData = static_cast<std::uint8_t>(r.read(3));
  r.skip(7);
  m.ClockSteering = static_cast<std::uint8_t>(r.read(2));
  m.ExternalClock = static_cast<std::uint8_t>(r.read(2));
  m.Smoothing = r.read(1) != 0;
  m.SmoothingInterval = static_cast<std::uint8_t>(r.read(3));
  m.SatelliteMask = r.read(64);
  m.SignalMask = static_cast<std::uint32_t>(r.read(32));
  if (Error err = r.err()) return err;

  m.Satellites.clear();
  for (int slot = 1; slot <= 64; ++slot) {
    if (!((m.SatelliteMask >> (64 - slot)) & 1)) continue;
    const auto id = static_cast<std::uint8_t>(slot);
    m.Satellites.push_back({.MaskIndex = id, .SatelliteID = id});
  }
  m.Signals.resize(static_cast<std::size_t>(std::popcount(m.SignalMask)));
  std::size_t signal = 0;
  for (int slot = 1; slot <= 32; ++slot) {
    if (!((m.SignalMask >> (32 - slot)) & 1)) continue;
    const auto id = static_cast<std::uint8_t>(slot);
    const SignalDefinition& def = signalDefinition(system, id);
    MSMSignal& sig = m.Signals[signal++];
    sig.MaskIndex = id;
    sig.SignalID = id;
    sig.Code.assign(def.Code);
    sig.Band.assign(def.Band);
  }
  m.SatelliteCount = static_cast<int>(m.Satellites.size());
  m.SignalCount = static_cast<int>(m.Signals.size());
  if (m.SatelliteCount == 0 || m.SignalCount == 0) {
    return Error::New("rtcm: MSM has no satellites or signals");
  }
  const int cellCount = m.SatelliteCount * m.SignalCount;
  if (cellCount > 64) return Errorf("rtcm: MSM cell mask too large: {}", cellCount);

  m.CellMask.resize(static_cast<std::size_t>(cellCount));
  m.ValidCellCount = 0;
  if (r.left() >= static_cast<std::size_t>(cellCount)) {
    const std::uint64_t mask = r.read(cellCount);
    for (int i = 0; i < cellCount; ++i) m.CellMask[static_cast<std::size_t>(i)] = (mask >> (cellCount - 1 - i)) & 1;
    m.ValidCellCount = std::popcount(mask);
  } else {
    // Bit by bit, so that the error names the first bit that is missing.
    for (int i = 0; i < cellCount; ++i) {
      const bool set = r.read(1) != 0;
      m.CellMask[static_cast<std::size_t>(i)] = set;
      m.ValidCellCount += set ? 1 : 0;
    }
  }
  const auto cells = static_cast<std::size_t>(m.ValidCellCount);
  r.skip(static_cast<std::size_t>(m.SatelliteCount * layout.satelliteBits));
  r.skip(cells * static_cast<std::size_t>(layout.cellBitsBeforeCN));

  m.Cells.resize(cells);
  std::size_t next = 0;
  const double cnScale = layout.cnBits == 10 ? 0.0625 : 1.0;
  for (int i = 0; i < cellCount; ++i) {
    if (!m.CellMask[static_cast<std::size_t>(i)]) continue;
    const auto cn = static_cast<std::uint16_t>(r.read(layout.cnBits));
    const auto satIndex = static_cast<std::size_t>(i / m.SignalCount);
    const auto sigIndex = static_cast<std::size_t>(i % m.SignalCount);
    const MSMSignal& sig = m.Signals[sigIndex];
    MSMCell& cell = m.Cells[next++];
    cell.Constellation.assign(m.Constellation);
    cell.SatelliteID = m.Satellites[satIndex].SatelliteID;
    cell.SignalID = sig.SignalID;
    cell.Code.assign(sig.Code);
    cell.Band.assign(sig.Band);
    cell.SatelliteIndex = static_cast<std::uint8_t>(satIndex);
    cell.SignalIndex = static_cast<std::uint8_t>(sigIndex);
    cell.CNRRaw = cn;
    cell.CNR = cn * cnScale;
    cell.Valid = true;
  }
  r.skip(cells * static_cast<std::size_t>(layout.cellBitsAfterCN));
  return r.err();
}

}  // namespace tervik::rtcm
