/*
 * Checks the decoder by feeding streams whole or in chunks and collecting emitted frames and
 * reported rejects. Targeted tests cover the NMEA, RTCM and ALS candidate rules, the reject count
 * carried by frames, and false starts that hold bytes back. ReferenceDecoder applies the same
 * rules one byte at a time, and random damaged streams fed in random chunk sizes must give exactly
 * its frames and rejects.
 */
#include "tervik/receiver/decoder.h"

#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/sentence.h"
#include "tervik/receiver/test_frames.h"

namespace tervik::receiver {
namespace {

using testing::ALSFrame;
using testing::Append;
using testing::Bytes;
using testing::NMEALine;
using testing::RTCMFrame;
using testing::RTCMPayload;
using testing::ToBytes;

struct Seen {
  std::vector<Frame> frames;
  std::vector<Protocol> invalid;
};

// With chunk 0 the chunk becomes stream.size() + 1, so the loop feeds the whole stream once;
// otherwise a 10-byte stream with chunk 3 is fed as 3, 3, 3 and 1 bytes.
Seen decode(const Bytes& stream, std::size_t chunk = 0) {
  Decoder d;
  Seen seen;
  d.OnInvalidFrame = [&](Protocol p) { seen.invalid.push_back(p); };
  auto emit = [&](Frame&& f) { seen.frames.push_back(std::move(f)); };
  if (chunk == 0) chunk = stream.size() + 1;
  for (std::size_t i = 0; i < stream.size(); i += chunk) {
    d.Feed(std::span(stream).subspan(i, std::min(chunk, stream.size() - i)), emit);
  }
  return seen;
}

// The splitting rules followed literally: append one byte, then decide on the head until it
// waits. Slow and obviously right; the decoder must agree with it on every stream and chunking.
class ReferenceDecoder {
 public:
  Seen seen;

  void Feed(const Bytes& data) {
    for (std::uint8_t byte : data) {
      pending_.push_back(byte);
      // After an emit or reject the new head is decided again with the same last byte, which is
      // still the last pending byte, until a head waits or nothing is pending.
      while (!pending_.empty() && step(byte)) {
      }
    }
  }

 private:
  // Returns false to wait.
  bool step(std::uint8_t last) {
    const std::uint8_t first = pending_[0];
    if (first == '$') {
      auto lf = std::find(pending_.begin(), pending_.end(), '\n');
      if (lf == pending_.end()) {
        bool bad = (last < 0x20 || last > 0x7E) && last != '\r';
        // Only the byte just appended can reject here: a waiting candidate is rejected by its
        // 1024th byte without LF, by a byte outside 0x20-0x7E other than CR, or by a second "$".
        if (pending_.size() >= 1024 || bad || (last == '$' && pending_.size() > 1)) {
          return reject(Protocol::NMEA);
        }
        return false;
      }
      // n counts bytes through the LF, so the emitted data keeps the line end; the trimmed text
      // must then end in "*" and two characters.
      std::size_t n = static_cast<std::size_t>(lf - pending_.begin()) + 1;
      std::string text(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
      std::string_view trimmed = TrimSpace(text);
      auto parsed = nmea::ParseNMEA(trimmed);
      bool valid = !parsed.err && parsed.sentence.Valid && trimmed.size() >= 4 &&
                   trimmed[trimmed.size() - 3] == '*';
      return valid ? emit(Protocol::NMEA, 0, n) : reject(Protocol::NMEA);
    }
    if (first == 0xD3) {
      if (pending_.size() < 3) return false;
      // Any of the six high bits of the second byte rejects, but only once the third byte has
      // arrived.
      if (pending_[1] & 0xFC) return reject(Protocol::RTCM);
      std::size_t len = ((pending_[1] & 3u) << 8) | pending_[2];
      if (pending_.size() < len + 6) return false;
      std::uint32_t crc = rtcm::Rtk_CRC24q(std::span(pending_.data(), len + 3));
      std::uint32_t got = (pending_[len + 3] << 16) | (pending_[len + 4] << 8) | pending_[len + 5];
      // A payload under 2 bytes is rejected even with a correct CRC, since the ID reads the first
      // two payload bytes.
      if (len < 2 || crc != got) return reject(Protocol::RTCM);
      // The ID is the first 12 payload bits: payload bytes 0x43 0x5n give 0x43 * 16 + 5 = 1077.
      return emit(Protocol::RTCM, static_cast<std::uint16_t>(pending_[3] * 16 + (pending_[4] >> 4)),
                  len + 6);
    }
    if (first == 0xF1) {
      if (pending_.size() < 2) return false;
      // 0xF1 not followed by 0xD9 is no ALS candidate, so it is dropped without a report.
      if (pending_[1] != 0xD9) return reject(Protocol::Any);
      if (pending_.size() < 6) return false;
      // Length is little-endian in bytes 4 and 5; the frame is 2 sync, 2 ID and 2 length bytes,
      // the payload and 2 check bytes, so len + 8.
      std::size_t len = pending_[4] + pending_[5] * 256u;
      if (pending_.size() < len + 8) return false;
      std::uint8_t a = 0, b = 0;
      for (std::size_t i = 2; i < len + 6; ++i) {
        a = static_cast<std::uint8_t>(a + pending_[i]);
        b = static_cast<std::uint8_t>(b + a);
      }
      if (pending_[len + 6] != a || pending_[len + 7] != b) return reject(Protocol::ALS);
      return emit(Protocol::ALS, static_cast<std::uint16_t>(pending_[2] * 256 + pending_[3]),
                  len + 8);
    }
    return reject(Protocol::Any);
  }

  // Records the reject count so far with the frame but no timestamp, which expectSame does not
  // compare; returning true makes Feed decide on the next head.
  bool emit(Protocol p, std::uint16_t id, std::size_t n) {
    Frame f;
    f.Protocol = p;
    f.ID = id;
    f.Data.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    f.NMEAErrors = nmeaErrors_;
    seen.frames.push_back(std::move(f));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return true;
  }

  // Only the head byte leaves, so a frame starting inside the rejected bytes is still found.
  bool reject(Protocol p) {
    if (p == Protocol::NMEA) ++nmeaErrors_;
    if (p != Protocol::Any) seen.invalid.push_back(p);
    pending_.erase(pending_.begin());
    return true;
  }

  Bytes pending_;
  std::uint64_t nmeaErrors_ = 0;
};

void expectSame(const Seen& got, const Seen& want) {
  ASSERT_EQ(got.frames.size(), want.frames.size());
  for (std::size_t i = 0; i < got.frames.size(); ++i) {
    EXPECT_EQ(got.frames[i].Protocol, want.frames[i].Protocol) << "frame " << i;
    EXPECT_EQ(got.frames[i].ID, want.frames[i].ID) << "frame " << i;
    EXPECT_EQ(got.frames[i].Data, want.frames[i].Data) << "frame " << i;
    EXPECT_EQ(got.frames[i].NMEAErrors, want.frames[i].NMEAErrors) << "frame " << i;
  }
  EXPECT_EQ(got.invalid, want.invalid);
}

const std::string kGGA =
    "GNGGA,003956.00,3647.60843,S,17444.86513,E,1,12,0.58,90.5,M,28.1,M,,";

TEST(Decoder, SplitsMixedStreamWithNoise) {
  Bytes s = ToBytes("noise\x01\x02");
  Append(s, ToBytes(NMEALine(kGGA)));
  Append(s, RTCMFrame(RTCMPayload(1077, 20)));
  // Length 3 makes this candidate wait for 9 bytes, taking the start of the ALS frame; when its
  // CRC check fails the 0xD3 is rejected, 0x00 and 0x03 drop silently, and the ALS frame is found.
  Append(s, {0xD3, 0x00, 0x03});  // a false RTCM start that swallows the next bytes, re-examined
  Append(s, ALSFrame(0x01, 0xC2, Bytes(92, 0x55)));
  Append(s, ToBytes(NMEALine("GPGSV,1,1,01,05,40,120,45", "\n")));

  Seen seen = decode(s);
  ASSERT_EQ(seen.frames.size(), 4u);
  EXPECT_EQ(seen.frames[0].Protocol, Protocol::NMEA);
  EXPECT_EQ(seen.frames[0].ID, 0);
  EXPECT_EQ(seen.frames[0].Data, ToBytes(NMEALine(kGGA)));
  EXPECT_EQ(seen.frames[1].Protocol, Protocol::RTCM);
  EXPECT_EQ(seen.frames[1].ID, 1077);
  EXPECT_EQ(seen.frames[2].Protocol, Protocol::ALS);
  EXPECT_EQ(seen.frames[2].ID, 0x01C2);
  EXPECT_EQ(seen.frames[2].Data.size(), 100u);
  EXPECT_EQ(seen.frames[3].Data.back(), '\n');
  // All frames come from one Feed call, so their timestamps must be set and never go backwards.
  for (std::size_t i = 1; i < seen.frames.size(); ++i) {
    EXPECT_FALSE(seen.frames[i].Timestamp.IsZero());
    EXPECT_FALSE(seen.frames[i].Timestamp.Before(seen.frames[i - 1].Timestamp));
  }
}

TEST(Decoder, NMEACandidateRules) {
  struct Case {
    std::string name;
    std::string stream;
    int frames;
    std::uint64_t nmeaErrors;
  };
  // "$" + 1019 + "*XX" = 1023 bytes before the line end.
  const std::string longBody = "GPTXT," + std::string(1013, 'A');
  // In the 1024-byte cases the limit falls on the first byte that is not LF; in the glued case the
  // second "$" rejects the first candidate, counting one error, and starts the sentence that is
  // emitted.
  const std::vector<Case> cases = {
      {"no checksum field", "$GPGGA,1,2,3\r\n", 0, 1},
      {"lower-case checksum", "$GPTXT,x*1b\r\n", 1, 0},
      {"LF without CR", NMEALine("GPTXT,hello", "\n"), 1, 0},
      {"bad checksum", "$GPTXT,hello*00\r\n", 0, 1},
      {"TAB inside", NMEALine("GPTXT,he\tllo"), 0, 1},
      {"high byte inside", NMEALine("GPTXT,he\xB0llo"), 0, 1},
      {"1024 bytes ending in LF", NMEALine(longBody, "\n"), 1, 0},
      {"1024 bytes without LF", "$" + std::string(1023, 'A') + "\n", 0, 1},
      {"glued sentences keep the second", "$GPTXT,a" + NMEALine("GPTXT,hello"), 1, 1},
      {"checksum only is too short", "$*00\r\n", 0, 1},
  };
  for (const auto& c : cases) {
    Seen seen = decode(ToBytes(c.stream));
    EXPECT_EQ(static_cast<int>(seen.frames.size()), c.frames) << c.name;
    std::uint64_t errors = 0;
    for (auto p : seen.invalid) errors += p == Protocol::NMEA;
    EXPECT_EQ(errors, c.nmeaErrors) << c.name;
  }
  // The 1024-byte frame is delivered whole.
  Seen whole = decode(ToBytes(NMEALine(longBody, "\n")));
  ASSERT_EQ(whole.frames.size(), 1u);
  EXPECT_EQ(whole.frames[0].Data.size(), 1024u);
}

TEST(Decoder, NMEAErrorsTravelWithLaterFrames) {
  // Both sentences are rejected on their checksums, so the valid line after them carries a count
  // of 2, and Reset does not clear it.
  Bytes s = ToBytes("$GPTXT,x*00\r\n$GPTXT,y*01\r\n");
  Append(s, ToBytes(NMEALine("GPTXT,hello")));
  Decoder d;
  std::vector<Frame> frames;
  d.Feed(s, [&](Frame&& f) { frames.push_back(std::move(f)); });
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].NMEAErrors, 2u);
  EXPECT_EQ(d.NMEAErrors(), 2u);
  d.Reset();
  EXPECT_EQ(d.NMEAErrors(), 2u);
}

TEST(Decoder, RTCMAndALSCandidateRules) {
  auto shortPayload = RTCMFrame(Bytes{0x43});      // CRC right, payload of 1 byte
  auto emptyPayload = RTCMFrame(Bytes{});          // CRC right, no payload
  auto reservedBits = RTCMFrame(RTCMPayload(1005, 17), 1);
  auto badCRC = RTCMFrame(RTCMPayload(1005, 17));
  badCRC.back() ^= 1;
  struct Case {
    std::string name;
    Bytes stream;
    int frames;
    std::vector<Protocol> invalid;
  };
  // Each stream must give exactly the listed reports: one RTCM reject per damaged frame, none for
  // an empty ALS payload or for 0xF1 bytes without 0xD9.
  const std::vector<Case> cases = {
      {"payload of 1 byte", shortPayload, 0, {Protocol::RTCM}},
      {"payload of 0 bytes", emptyPayload, 0, {Protocol::RTCM}},
      {"reserved bits set", reservedBits, 0, {Protocol::RTCM}},
      {"CRC wrong", badCRC, 0, {Protocol::RTCM}},
      {"ALS with empty payload", ALSFrame(0x05, 0x01, {}), 1, {}},
      {"F1 without D9 is dropped silently", Bytes{0xF1, 0x00, 0xF1, 0xD8}, 0, {}},
  };
  for (const auto& c : cases) {
    Seen seen = decode(c.stream);
    EXPECT_EQ(static_cast<int>(seen.frames.size()), c.frames) << c.name;
    EXPECT_EQ(seen.invalid, c.invalid) << c.name;
  }
}

TEST(Decoder, RejectsReservedBitsAtThirdByte) {
  Decoder d;
  int invalid = 0;
  d.OnInvalidFrame = [&](Protocol) { ++invalid; };
  auto none = [](Frame&&) { FAIL(); };
  // Two bytes do not reach the length field, so nothing is decided; the third byte rejects the
  // 0xD3, then 0x04 and 0x10 drop silently, leaving nothing pending.
  d.Feed(Bytes{0xD3, 0x04}, none);
  EXPECT_EQ(invalid, 0);
  d.Feed(Bytes{0x10}, none);
  EXPECT_EQ(invalid, 1);
  EXPECT_EQ(d.Pending(), 0u);
}

TEST(Decoder, FalseALSStartHoldsBackThenReleasesFrames) {
  // A false ALS start claiming a 300-byte payload: the frames behind it come out only when 308
  // bytes have arrived and the checksum fails, with nothing lost.
  Bytes s{0xF1, 0xD9, 0x01, 0x02, 0x2C, 0x01};
  // Length bytes 0x2C 0x01 are little-endian 300, so the candidate needs 308 bytes and holds back
  // all five frames.
  for (int i = 0; i < 5; ++i) Append(s, RTCMFrame(RTCMPayload(1005, 40)));
  Decoder d;
  std::vector<Frame> frames;
  auto emit = [&](Frame&& f) { frames.push_back(std::move(f)); };
  d.Feed(s, emit);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(d.Pending(), s.size());
  // Exactly the missing bytes; the held frames are then found again inside the pending bytes, and
  // the zero bytes drop silently.
  d.Feed(Bytes(308 - s.size(), 0x00), emit);
  EXPECT_EQ(frames.size(), 5u);
}

// Streams made of frames, damaged frames and noise, fed in chunks of random size, must give what
// the literal byte-at-a-time rules give.
TEST(Decoder, AgreesWithLiteralRulesOnRandomStreams) {
  // A fixed seed makes every round and any failure reproducible.
  std::mt19937 rng(20261215);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 300; ++round) {
    Bytes s;
    int pieces = 1 + pick(40);
    for (int i = 0; i < pieces; ++i) {
      Bytes piece;
      switch (pick(8)) {
        case 0: piece = ToBytes(NMEALine(kGGA)); break;
        case 1: piece = ToBytes(NMEALine("GPGSV,3,1,12,01,02,003,4", pick(2) ? "\r\n" : "\n")); break;
        case 2: piece = RTCMFrame(RTCMPayload(1000 + pick(300), static_cast<std::size_t>(pick(60)))); break;
        case 3: piece = ALSFrame(static_cast<std::uint8_t>(pick(256)), 0x01, Bytes(static_cast<std::size_t>(pick(50)), 0x24)); break;
        case 4: {
          std::uint8_t alphabet[] = {'$', 0xD3, 0xF1, 0xD9, '\r', '\n', '*', ',', 0x00, 'A'};
          for (int k = pick(12); k > 0; --k) piece.push_back(alphabet[pick(10)]);
          break;
        }
        case 5: piece = ToBytes("$GPTXT,glued"); break;
        default: piece = RTCMFrame(RTCMPayload(1077, static_cast<std::size_t>(pick(30)))); break;
      }
      // One piece in four gets a byte XORed with 1 to 255, so that byte always changes.
      if (!piece.empty() && pick(4) == 0) piece[static_cast<std::size_t>(pick(static_cast<int>(piece.size())))] ^= static_cast<std::uint8_t>(1 + pick(255));
      // One piece in six is cut to a shorter length, possibly zero.
      if (!piece.empty() && pick(6) == 0) piece.resize(static_cast<std::size_t>(pick(static_cast<int>(piece.size()))));
      Append(s, piece);
    }
    ReferenceDecoder ref;
    ref.Feed(s);
    // Half the rounds use chunks of 1 to 8 bytes, the others 1 to 400, so candidates often
    // straddle Feed calls.
    std::size_t chunk = 1 + static_cast<std::size_t>(pick(pick(2) ? 8 : 400));
    SCOPED_TRACE("round " + std::to_string(round) + " chunk " + std::to_string(chunk));
    expectSame(decode(s, chunk), ref.seen);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tervik::receiver
