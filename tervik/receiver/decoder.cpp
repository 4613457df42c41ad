#include "tervik/receiver/decoder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/sentence.h"
#include "tervik/protocol/rtcm/crc24q.h"

namespace tervik::receiver {
namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);
constexpr std::uint8_t kNMEAStart = '$';
constexpr std::uint8_t kRTCMStart = 0xD3;
constexpr std::uint8_t kALSStart = 0xF1;
constexpr std::uint8_t kALSSecond = 0xD9;
constexpr std::size_t kMaxNMEA = 1024;
// Input is appended to the pending bytes in steps of this size while a candidate straddles
// two Feed calls; once it is decided the rest of the input is examined in place.
constexpr std::size_t kAppendStep = 2048;

constexpr std::array<bool, 256> syncTable = [] {
  std::array<bool, 256> t{};
  t[kNMEAStart] = t[kRTCMStart] = t[kALSStart] = true;
  return t;
}();

// First byte in [from, to) that can start a frame; every byte before it would be rejected alone.
std::size_t findSync(const std::uint8_t* base, std::size_t from, std::size_t to) {
  while (from < to && !syncTable[base[from]]) ++from;
  return from;
}

// A byte that ends an unfinished sentence: outside 0x20-0x7E and not CR.
bool breaksSentence(std::uint8_t b) { return (b < 0x20 || b > 0x7E) && b != '\r'; }

// First byte in [p, e) that a sentence scan must look at: "$", or anything outside 0x20-0x7E
// (which includes CR and LF).
const std::uint8_t* findSentenceStop(const std::uint8_t* p, const std::uint8_t* e) {
#if defined(__SSE2__)
  const __m128i dollar = _mm_set1_epi8('$');
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i space = _mm_set1_epi8(0x20);
  while (e - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compare: bytes 0x80-0xFF are negative and so also "below space".
    __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)),
                                _mm_cmpeq_epi8(v, dollar));
    int mask = _mm_movemask_epi8(stop);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < e; ++p) {
    std::uint8_t b = *p;
    if (b == '$' || b < 0x20 || b > 0x7E) return p;
  }
  return e;
}

std::uint32_t readBE24(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

}  // namespace

// The examination point inside one contiguous byte range: pending bytes are [head, next), bytes
// from next on have not been received yet. Also remembers the last LF search, so that candidates
// re-examined after a reject do not scan the same bytes again.
struct Decoder::Cursor {
  std::size_t head = 0;
  std::size_t next = 0;
  std::size_t lfFrom = 0;  // [lfFrom, lfTo) was searched; its first LF is lfAt (npos: none)
  std::size_t lfTo = 0;
  std::size_t lfAt = npos;

  std::size_t firstPendingLF(const std::uint8_t* base) {
    if (lfFrom > head || (lfAt != npos && lfAt < head)) {
      lfFrom = lfTo = head;
      lfAt = npos;
    }
    if (lfAt != npos) return lfAt;
    std::size_t from = std::max(lfTo, head);
    if (from < next) {
      const void* lf = std::memchr(base + from, '\n', next - from);
      if (lf != nullptr) lfAt = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - base);
    }
    lfTo = std::max(lfTo, next);
    return lfAt;
  }

  // Receives bytes until the candidate at head holds n of them. False when the input ends first:
  // then all of it has been received and the candidate waits.
  bool receive(std::size_t n, std::size_t end) {
    if (end - head < n) {
      next = end;
      return false;
    }
    next = std::max(next, head + n);
    return true;
  }
};

void Decoder::Feed(std::span<const std::uint8_t> data, EmitFunc emit) {
  feedStart_ = Time();
  Cursor at;
  std::size_t used = 0;  // input bytes received so far
  if (Pending() > 0) {
    // A candidate straddles the previous call: grow the pending bytes until the examination
    // point has left them, then continue on the input itself.
    const std::size_t oldEnd = pending_.size();
    at.head = head_;
    at.next = oldEnd;
    while (used < data.size()) {
      std::size_t step = std::min(kAppendStep, data.size() - used);
      pending_.insert(pending_.end(), data.begin() + used, data.begin() + used + step);
      used += step;
      run(pending_.data(), pending_.size(), at, emit);
      if (at.head >= oldEnd) break;
    }
    if (at.head < oldEnd) {
      head_ = at.head;
      if (head_ >= pending_.size() - head_) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
      }
      return;
    }
    at = Cursor{at.head - oldEnd, at.next - oldEnd};
    pending_.clear();
    head_ = 0;
  } else {
    at = Cursor{used, used};
  }
  run(data.data(), data.size(), at, emit);
  pending_.assign(data.begin() + static_cast<std::ptrdiff_t>(at.head), data.end());
  head_ = 0;
}

void Decoder::Reset() {
  pending_.clear();
  head_ = 0;
}

void Decoder::run(const std::uint8_t* base, std::size_t end, Cursor& at, EmitFunc emit) {
  for (;;) {
    at.head = findSync(base, at.head, at.next);
    if (at.head == at.next) {
      // Nothing pending: bytes that cannot start a frame are received and dropped at once.
      at.head = findSync(base, at.next, end);
      if (at.head == end) {
        at.next = end;
        return;
      }
      at.next = at.head + 1;
    }
    bool waiting = false;
    switch (base[at.head]) {
      case kNMEAStart: waiting = decideNMEA(base, end, at, emit); break;
      case kRTCMStart: waiting = decideRTCM(base, end, at, emit); break;
      default: waiting = decideALS(base, end, at, emit); break;
    }
    if (waiting) return;
  }
}

bool Decoder::decideNMEA(const std::uint8_t* base, std::size_t end, Cursor& at, EmitFunc emit) {
  const std::size_t h = at.head;
  std::size_t lf = at.firstPendingLF(base);
  if (lf == npos) {
    const std::size_t length = at.next - h;
    const std::uint8_t last = base[at.next - 1];
    if (length >= kMaxNMEA || breaksSentence(last) || (last == kNMEAStart && length > 1)) {
      return dropHead(at, Protocol::NMEA);
    }
    // Receive bytes until one decides: LF completes the candidate; "$", a byte that breaks a
    // sentence, or reaching 1024 bytes without LF rejects it.
    const std::size_t limit = std::min(end, h + kMaxNMEA);
    auto stopAt = [&](std::size_t from) {
      return static_cast<std::size_t>(findSentenceStop(base + from, base + limit) - base);
    };
    std::size_t p = stopAt(at.next);
    while (p < limit && base[p] == '\r') p = stopAt(p + 1);
    if (p == limit) {
      if (limit == end && end < h + kMaxNMEA) {
        at.next = end;
        return true;
      }
      p = limit - 1;  // the 1024th byte arrived and was not LF
    }
    at.next = p + 1;
    if (base[p] != '\n') return dropHead(at, Protocol::NMEA);
    lf = p;
  }
  std::string_view text = TrimSpace(
      std::string_view(reinterpret_cast<const char*>(base + h), lf + 1 - h));
  if (text.size() >= 4 && text[text.size() - 3] == '*' && nmea::SentenceType(text)) {
    return emitHead(at, Protocol::NMEA, 0, base, lf + 1 - h, emit);
  }
  return dropHead(at, Protocol::NMEA);
}

bool Decoder::decideRTCM(const std::uint8_t* base, std::size_t end, Cursor& at, EmitFunc emit) {
  const std::uint8_t* f = base + at.head;
  if (!at.receive(3, end)) return true;
  if ((f[1] & 0xFC) != 0) return dropHead(at, Protocol::RTCM);
  const std::size_t length = (std::size_t{f[1] & 0x03u} << 8) | f[2];
  if (!at.receive(length + 6, end)) return true;
  if (length >= 2 && rtcm::Rtk_CRC24q(std::span(f, length + 3)) == readBE24(f + length + 3)) {
    auto id = static_cast<std::uint16_t>((f[3] << 4) | (f[4] >> 4));
    return emitHead(at, Protocol::RTCM, id, base, length + 6, emit);
  }
  return dropHead(at, Protocol::RTCM);
}

bool Decoder::decideALS(const std::uint8_t* base, std::size_t end, Cursor& at, EmitFunc emit) {
  const std::uint8_t* f = base + at.head;
  if (!at.receive(2, end)) return true;
  if (f[1] != kALSSecond) return dropHead(at, Protocol::Any);  // not even a candidate
  if (!at.receive(6, end)) return true;
  const std::size_t length = f[4] | (std::size_t{f[5]} << 8);
  if (!at.receive(length + 8, end)) return true;
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  for (std::size_t i = 2; i < length + 6; ++i) {
    a = static_cast<std::uint8_t>(a + f[i]);
    b = static_cast<std::uint8_t>(b + a);
  }
  if (f[length + 6] == a && f[length + 7] == b) {
    auto id = static_cast<std::uint16_t>((f[2] << 8) | f[3]);
    return emitHead(at, Protocol::ALS, id, base, length + 8, emit);
  }
  return dropHead(at, Protocol::ALS);
}

bool Decoder::emitHead(Cursor& at, Protocol protocol, std::uint16_t id, const std::uint8_t* base,
                       std::size_t n, EmitFunc emit) {
  Frame frame;
  frame.Protocol = protocol;
  frame.ID = id;
  frame.Data.assign(base + at.head, base + at.head + n);
  frame.Timestamp = now();
  frame.NMEAErrors = nmeaErrors_;
  at.head += n;
  emit(std::move(frame));
  return false;
}

// Reading the wall clock costs as much as the rest of a short frame's work, so within one Feed
// call only the first frame reads both clocks; later ones read the monotonic clock and carry the
// wall time forward by the same interval.
Time Decoder::now() {
  if (feedStart_.IsZero()) {
    feedStart_ = Time::Now();
    return feedStart_;
  }
  return feedStart_.Add(std::chrono::steady_clock::now() - feedStart_.Monotonic());
}

bool Decoder::dropHead(Cursor& at, Protocol protocol) {
  ++at.head;
  if (protocol == Protocol::NMEA) ++nmeaErrors_;
  if (protocol != Protocol::Any && OnInvalidFrame) OnInvalidFrame(protocol);
  return false;
}

}  // namespace tervik::receiver
