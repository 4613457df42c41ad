/*
 * Tests the receiver's Read loop and WriteAll against scripted in-memory sources and sinks.
 * ScriptedReader hands out queued (bytes, error) pairs and reports ErrEOF once its queue is empty.
 * ScriptedWriter answers from a queue, accepts everything once the queue runs dry, and records the
 * bytes each write took. The Read tests cover decoding across split reads, watching the raw
 * chunks, and stopping on context cancellation; the WriteAll test covers resuming after partial
 * writes and the errors for zero, excess and failing writes.
 */
#include "tervik/receiver/stream.h"

#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tervik/receiver/test_frames.h"

namespace tervik::receiver {
namespace {

using testing::Bytes;
using testing::NMEALine;
using testing::ToBytes;

// A source that plays back scripted reads.
class ScriptedReader : public Reader {
 public:
  std::deque<std::pair<Bytes, Error>> reads;
  int calls = 0;

  // Each scripted chunk is copied whole into the caller's buffer and returned with its error, so
  // data and an error can arrive in the same call, as the first test needs.
  IOResult Read(std::span<std::uint8_t> buf) override {
    ++calls;
    if (reads.empty()) return {0, ErrEOF};
    auto [bytes, err] = reads.front();
    reads.pop_front();
    std::copy(bytes.begin(), bytes.end(), buf.begin());
    return {bytes.size(), err};
  }
};

TEST(Read, DecodesAcrossReadsAndReturnsTheSourceError) {
  Bytes line = ToBytes(NMEALine("GPTXT,hello"));
  // Splitting after the first 5 bytes means the sentence is complete only after the third read,
  // and the empty read between the halves must not end the loop.
  Bytes first(line.begin(), line.begin() + 5), second(line.begin() + 5, line.end());
  Error broken = Error::New("device unplugged");
  ScriptedReader in;
  in.reads = {{first, {}}, {{}, {}}, {second, broken}};
  std::vector<Frame> frames;
  std::size_t rawBytes = 0;
  auto observe = [&](std::span<const std::uint8_t> chunk) { rawBytes += chunk.size(); };
  RawFunc raw = observe;
  // The raw callback also sees the bytes that came with the error, so rawBytes must equal the
  // whole line's length.
  Error err = Read(Context::Background(), in, &raw, [&](Frame&& f) { frames.push_back(f); });
  EXPECT_EQ(err, broken);
  ASSERT_EQ(frames.size(), 1u);  // the bytes delivered with the error were decoded
  EXPECT_EQ(frames[0].Data, line);
  EXPECT_EQ(rawBytes, line.size());
}

TEST(Read, StopsWhenTheContextEnds) {
  class Silent : public Reader {
    IOResult Read(std::span<std::uint8_t>) override { return {}; }
  } silent;
  // The reader never returns data or an error, so only the cancel from the other thread after
  // about 20 ms can end this Read.
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel();
  });
  Error err = Read(ctx, silent, nullptr, [](Frame&&) {});
  EXPECT_EQ(err, ErrCanceled);

  // A context cancelled before the call makes Read return ErrCanceled without calling the reader
  // once.
  ScriptedReader never;
  auto [done, stop] = WithCancel(Context::Background());
  stop();
  EXPECT_EQ(Read(done, never, nullptr, [](Frame&&) {}), ErrCanceled);
  EXPECT_EQ(never.calls, 0);
}

class ScriptedWriter : public Writer {
 public:
  std::deque<IOResult> answers;
  Bytes taken;
  int calls = 0;

  IOResult Write(std::span<const std::uint8_t> data) override {
    ++calls;
    IOResult r = answers.empty() ? IOResult{data.size(), {}} : answers.front();
    if (!answers.empty()) answers.pop_front();
    // Bytes are recorded only when the answer is no larger than the data, so the 11-byte answer
    // for 10 bytes records nothing instead of reading past the span.
    if (r.n <= data.size()) taken.insert(taken.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(r.n));
    return r;
  }
};

TEST(WriteAll, KeepsWritingAndReportsFaults) {
  Bytes data = ToBytes("0123456789");
  ScriptedWriter partial;
  // Answers 3 and then 4 bytes; the third call gets the default full acceptance of the remaining
  // 3, giving 3 calls and all 10 bytes taken.
  partial.answers = {{3, {}}, {4, {}}};
  EXPECT_FALSE(WriteAll(partial, data));
  EXPECT_EQ(partial.taken, data);
  EXPECT_EQ(partial.calls, 3);

  Error full = Error::New("no space left on device");
  struct Case {
    IOResult answer;
    Error want;
  };
  // A zero-byte answer and an 11-byte answer for 10 bytes both give ErrShortWrite; a 2-byte answer
  // carrying an error returns that error unchanged.
  for (const Case& c : {Case{{0, {}}, ErrShortWrite}, Case{{11, {}}, ErrShortWrite},
                        Case{{2, full}, full}}) {
    ScriptedWriter w;
    w.answers = {c.answer};
    EXPECT_EQ(WriteAll(w, data), c.want) << c.answer.n;
  }

  ScriptedWriter untouched;
  // Empty data succeeds without a single call to Write.
  EXPECT_FALSE(WriteAll(untouched, {}));
  EXPECT_EQ(untouched.calls, 0);
}

}  // namespace
}  // namespace tervik::receiver
