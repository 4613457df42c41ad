#include "internal/rtcm/msm_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "internal/rtcm/bitfields.h"
#include "tervik/protocol/rtcm/systems.h"

namespace korvex::rtcm {
namespace {

using tervik::Error;
using tervik::Fail;

// Walks one list of per-cell (or per-satellite) values of equal width, handing each value that
// lies inside the frame to `store`. The position moves by the whole list even when the frame ends
// inside it, so the next list starts where it should and a cut frame leaves zeros rather than
// values read from the wrong place.
template <int Width, typename Store>
std::size_t readList(std::span<const std::uint8_t> d, std::size_t pos, std::size_t count, Store store) {
  constexpr std::size_t w = Width;
  const std::size_t bits = d.size() * 8;
  const std::size_t fit = pos > bits ? 0 : std::min(count, (bits - pos) / w);
  // With the width known to the compiler, the values that an 8-byte load inside the bytes can
  // reach are read without further checks: the lists of an MSM hold millions of values across a
  // session. Narrow values share one load; wide ones take one each.
  const std::size_t lastLoad = d.size() < 8 ? 0 : (d.size() - 8) * 8 + 7;
  const std::size_t loaded = d.size() < 8 || pos > lastLoad ? 0 : std::min(fit, (lastLoad - pos) / w + 1);
  // The 64 bits from bit `at` of `bytes` on, most significant first.
  auto wordAt = [](const std::uint8_t* bytes, std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at / 8, 8);
    return std::byteswap(word) << (at % 8);
  };
  std::size_t i = 0;
  if constexpr (w <= 8) {
    for (std::size_t at = pos; i < loaded;) {
      std::uint64_t word = wordAt(d.data(), at);
      const std::size_t n = std::min(loaded - i, (64 - at % 8) / w);
      for (const std::size_t end = i + n; i < end; ++i) {
        store(i, static_cast<std::uint32_t>(word >> (64 - w)));
        word <<= w;
      }
      at += n * w;
    }
  } else {
    for (std::size_t at = pos; i < loaded; ++i, at += w) store(i, static_cast<std::uint32_t>(wordAt(d.data(), at) >> (64 - w)));
  }
  if (i < fit) {
    // The values among the last 8 bytes, from a copy padded with zeros so that the same loads
    // serve them.
    const std::size_t from = d.size() < 8 ? 0 : d.size() - 8;
    std::array<std::uint8_t, 16> tail{};
    std::memcpy(tail.data(), d.data() + from, d.size() - from);
    for (; i < fit; ++i) store(i, static_cast<std::uint32_t>(wordAt(tail.data(), pos + i * w - from * 8) >> (64 - w)));
  }
  return pos + count * w;
}

// readList of the MSM6/7 width when `wide`, else of the MSM1-5 width.
template <int Narrow, int Wide, typename Store>
std::size_t readList(bool wide, std::span<const std::uint8_t> d, std::size_t pos, std::size_t count, Store store) {
  return wide ? readList<Wide>(d, pos, count, store) : readList<Narrow>(d, pos, count, store);
}

// std::popcount, which becomes a library call on processors without a population count.
int bitCount(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int>((x * 0x0101010101010101) >> 56);
}

// Per byte value, its bits in reverse order and how many of them are set: the cell mask is taken
// a byte at a time.
struct ByteTables {
  std::array<std::uint8_t, 256> reversed{};
  std::array<std::uint8_t, 256> count{};
};

constexpr ByteTables kBytes = [] {
  ByteTables t;
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((b >> bit) & 1) {
        t.reversed[b] = static_cast<std::uint8_t>(t.reversed[b] | (0x80u >> bit));
        ++t.count[b];
      }
    }
  }
  return t;
}();

std::int32_t signedOf(std::uint32_t raw, int width) {
  const std::uint32_t sign = std::uint32_t{1} << (width - 1);
  return static_cast<std::int32_t>((raw ^ sign) - sign);
}

}  // namespace

int getSignalCode(int gnssID, int index) {
  static constexpr int kLastIndex[] = {10, 5, 18, 3, 11, 19, 4};
  if (gnssID < 0 || gnssID > 6 || index < 0) return 0;
  if (index <= kLastIndex[gnssID] || (gnssID == 0 && index == 15)) return index + 1;
  return 0;
}

namespace {

// The names of one system's 0-based signal slots: "band(code)" or the bare code, empty where the
// system has no code. A slot's name is left out of a list when an earlier slot of the list has
// the same name: `earlierSame` holds those earlier slots, in the signal mask's bit order.
struct SystemSignalNames {
  std::array<std::string, 32> names;
  std::array<std::uint32_t, 32> earlierSame{};
};

// Per GNSS ID, built once from the shared signal tables.
const std::array<SystemSignalNames, 7>& signalNameTable() {
  static const auto table = [] {
    std::array<SystemSignalNames, 7> t;
    for (std::uint8_t id = 0; id < t.size(); ++id) {
      auto& names = t[id].names;
      for (int slot = 1; slot <= 32; ++slot) {
        auto def = tervik::rtcm::SignalDefinitionFor(tervik::rtcm::SystemForGNSSID(id), static_cast<std::uint8_t>(slot));
        if (def.Code.empty()) continue;
        names[static_cast<std::size_t>(slot - 1)] = def.Band.empty() ? def.Code : def.Band + "(" + def.Code + ")";
      }
      for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
          if (!names[i].empty() && names[j] == names[i]) t[id].earlierSame[i] |= std::uint32_t{1} << (31 - j);
        }
      }
    }
    return t;
  }();
  return table;
}

// Calls `add` with each name of the mask in slot order, leaving out repeats.
template <typename Add>
void forEachSignalName(int gnssID, std::uint32_t signalMask, Add add) {
  if (gnssID < 0 || gnssID > 6) return;
  const SystemSignalNames& system = signalNameTable()[static_cast<std::size_t>(gnssID)];
  for (std::uint32_t left = signalMask; left != 0;) {
    const auto slot = static_cast<std::size_t>(std::countl_zero(left));
    left &= ~(std::uint32_t{1} << (31 - slot));
    const std::string& name = system.names[slot];
    if (name.empty() || (signalMask & system.earlierSame[slot]) != 0) continue;
    add(name);
  }
}

}  // namespace

std::vector<std::string> msmSignalNames(int gnssID, std::uint32_t signalMask) {
  std::vector<std::string> names;
  forEachSignalName(gnssID, signalMask, [&](const std::string& n) { names.push_back(n); });
  return names;
}

namespace detail {

std::size_t signalNamesOf(int gnssID, std::uint32_t signalMask, std::array<const std::string*, 32>& names) {
  std::size_t n = 0;
  forEachSignalName(gnssID, signalMask, [&](const std::string& name) { names[n++] = &name; });
  return n;
}

tervik::Result<HeaderResult> decodeMSMHeader(const tervik::rtcm::RTCMMessage& msg, int sys) {
  const std::span<const std::uint8_t> d(msg.Data);
  if (d.size() <= 9) return Fail(Error::New("message too short for MSM header"));
  HeaderResult r;
  MSMHeader& h = r.header;
  h.MessageType = msg.Type;
  h.StationID = msg.StationID;
  const auto system = static_cast<tervik::rtcm::System>(sys);
  h.GNSSID = (sys > 0 && sys < 256) ? tervik::rtcm::GNSSID(system) : 0;
  h.Epoch = sys == 2 ? GetBitU(d, 51, 27) : GetBitU(d, 48, 30);
  h.MultipleMessage = GetBitU(d, 78, 1) != 0;
  h.IssueOfDataStation = static_cast<std::uint8_t>(GetBitU(d, 79, 3));
  h.ClockSteeringIndicator = static_cast<std::uint8_t>(GetBitU(d, 89, 2));
  h.ExternalClockIndicator = static_cast<std::uint8_t>(GetBitU(d, 91, 2));
  h.SmoothingIndicator = GetBitU(d, 93, 1) != 0;
  h.SmoothingInterval = static_cast<std::uint8_t>(GetBitU(d, 94, 3));
  h.SatelliteMask = std::uint64_t{GetBitU(d, 97, 32)} << 32 | GetBitU(d, 129, 32);
  h.SignalMask = GetBitU(d, 161, 32);
  h.NumSatellites = bitCount(h.SatelliteMask);
  h.NumSignals = bitCount(h.SignalMask);
  const int cells = h.NumSatellites * h.NumSignals;
  if (cells > 2048) return Fail(tervik::Errorf("invalid cell mask size: {}", cells));
  h.CellMask.assign(static_cast<std::size_t>(cells + 7) / 8, 0);
  const std::size_t bits = d.size() * 8;
  const std::size_t end = 193 + static_cast<std::size_t>(cells);
  if (end > bits) return Fail(tervik::Errorf("message too short for cell mask at bit {}", bits));
  // Eight mask bits per read (fewer for the last byte): the frame holds them most significant bit
  // first, the mask least significant bit first.
  std::size_t pos = 193;
  for (int c = 0; c < cells; c += 8) {
    const int n = std::min(8, cells - c);
    const std::uint32_t chunk = detail::bitsInside(d, pos, n);
    h.CellMask[static_cast<std::size_t>(c) / 8] = kBytes.reversed[chunk << (8 - n)];
    h.NumCells += kBytes.count[chunk];
    pos += static_cast<std::size_t>(n);
  }
  r.next = pos;
  return r;
}

std::size_t decodeMSMSatellites(const tervik::rtcm::RTCMMessage& msg, MSMData& data, std::size_t pos,
                                int level) {
  const std::span<const std::uint8_t> d(msg.Data);
  const std::uint64_t mask = data.Header.SatelliteMask;
  data.Satellites.reserve(static_cast<std::size_t>(data.Header.NumSatellites));
  for (std::uint64_t left = mask; left != 0;) {
    const int slot = std::countl_zero(left);
    left &= ~(std::uint64_t{1} << (63 - slot));
    data.Satellites.push_back({.ID = slot + 1});
  }
  auto& sats = data.Satellites;
  const std::size_t n = sats.size();
  const bool extended = level == 5 || level == 7;
  if (level >= 4) {
    pos = readList<8>(d, pos, n, [&](std::size_t i, std::uint32_t v) { sats[i].RangeInteger = static_cast<std::uint8_t>(v); });
  }
  if (extended) {
    pos = readList<4>(d, pos, n, [&](std::size_t i, std::uint32_t v) { sats[i].ExtendedInfo = static_cast<std::uint8_t>(v); });
  }
  pos = readList<10>(d, pos, n, [&](std::size_t i, std::uint32_t v) { sats[i].RangeModulo = v / 1024.0; });
  if (extended) {
    pos = readList<14>(d, pos, n, [&](std::size_t i, std::uint32_t v) { sats[i].PhaseRangeRate = signedOf(v, 14); });
  }
  return pos;
}

std::size_t decodeMSMSignals(const tervik::rtcm::RTCMMessage& msg, MSMData& data, std::size_t pos,
                             int level) {
  const std::span<const std::uint8_t> d(msg.Data);
  const MSMHeader& h = data.Header;
  // Only the first nSlots are set and read: clearing all 32 costs more than the filling.
  std::array<int, 32> slots;
  std::array<int, 32> codes;
  std::size_t nSlots = 0;
  for (std::uint32_t left = h.SignalMask; left != 0; ++nSlots) {
    const int index = std::countl_zero(left);
    left &= ~(std::uint32_t{1} << (31 - index));
    codes[nSlots] = getSignalCode(h.GNSSID, index);
    slots[nSlots] = index + 1;
  }
  // Row by row from the cell mask in the frame, where each satellite's cells are the next nSlots
  // bits, so that a set cell costs no search or division.
  data.Signals.resize(static_cast<std::size_t>(h.NumCells));
  MSMSignal* next = data.Signals.data();
  for (std::size_t sat = 0; nSlots != 0 && sat < static_cast<std::size_t>(h.NumSatellites); ++sat) {
    std::uint32_t row = detail::bitsInside(d, 193 + sat * nSlots, static_cast<int>(nSlots)) << (32 - nSlots);
    for (std::size_t j = 0; row != 0; ++j, row <<= 1, ++next) {
      const int skip = std::countl_zero(row);
      j += static_cast<std::size_t>(skip);
      row <<= skip;
      next->Type = slots[j];
      next->Code = codes[j];
    }
  }
  auto& sigs = data.Signals;
  const std::size_t n = sigs.size();
  const bool wide = level >= 6;
  if (level != 2) {
    const int w = wide ? 20 : 15;
    pos = readList<15, 20>(wide, d, pos, n, [&](std::size_t i, std::uint32_t v) { sigs[i].Pseudorange = signedOf(v, w); });
  }
  if (level >= 2) {
    const int w = wide ? 24 : 22;
    pos = readList<22, 24>(wide, d, pos, n, [&](std::size_t i, std::uint32_t v) { sigs[i].PhaseRange = signedOf(v, w); });
    pos = readList<4, 10>(wide, d, pos, n, [&](std::size_t i, std::uint32_t v) { sigs[i].PhaseRangeLockTime = static_cast<std::uint16_t>(v); });
    pos = readList<1>(d, pos, n, [&](std::size_t i, std::uint32_t v) { sigs[i].HalfCycleAmbiguity = v != 0; });
  }
  if (level >= 4) {
    const double scale = wide ? 0.0625 : 1.0;
    pos = readList<6, 10>(wide, d, pos, n, [&](std::size_t i, std::uint32_t v) { sigs[i].CNR = v * scale; });
  }
  if (level == 5 || level == 7) {
    pos = readList<15>(d, pos, n, [&](std::size_t i, std::uint32_t v) { sigs[i].PhaseRangeRate = signedOf(v, 15); });
  }
  return pos;
}

tervik::Error decodeMSMInto(const tervik::rtcm::RTCMMessage& msg, int sys, MSMData& data) {
  const int level = msmLevel(msg.Type);
  if (level == 0) return tervik::Errorf("not an MSM message: type {}", msg.Type);
  auto header = decodeMSMHeader(msg, sys);
  if (!header) return header.error();
  data.Header = std::move(header->header);
  std::size_t pos = decodeMSMSatellites(msg, data, header->next, level);
  decodeMSMSignals(msg, data, pos, level);
  data.Cells.assign(static_cast<std::size_t>(data.Header.NumCells), 0);
  return {};
}

}  // namespace detail

tervik::Result<MSMData> decodeMSMMessage(const tervik::rtcm::RTCMMessage* msg, int sys) {
  if (!msg) return Fail(Error::New("nil message"));
  // Built where it is returned: an MSMData moved is four vectors moved.
  tervik::Result<MSMData> result(std::in_place);
  if (Error err = detail::decodeMSMInto(*msg, sys, *result)) return Fail(err);
  return result;
}

}  // namespace korvex::rtcm
