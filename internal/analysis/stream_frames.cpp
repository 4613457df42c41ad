#include "internal/analysis/stream_frames.h"

#include <filesystem>
#include <map>

#include "internal/analysis/dataset_records.h"
#include "internal/source/dataset_read.h"
#include "internal/source/frame_names.h"
#include "internal/source/replay_timeline.h"
#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/sentence.h"
#include "tervik/receiver/decoder.h"

namespace korvex::analysis {
namespace {

using tervik::receiver::Frame;
using tervik::receiver::Protocol;

// Collects frames under their type, numbering the types as they appear.
class frameTable {
 public:
  explicit frameTable(StreamFrames& out) : out_(out) {}

  void add(double elapsed, std::string_view protocol, std::string_view message, std::int64_t bytes,
           bool rejected) {
    key_.assign(protocol).push_back('\0');
    key_.append(message);
    auto it = index_.find(key_);
    if (it == index_.end()) {
      it = index_.emplace(key_, static_cast<std::uint32_t>(out_.Types.size())).first;
      out_.Types.emplace_back(protocol, message);
    }
    out_.Frames.push_back(StreamFrames::Frame{elapsed, it->second, bytes, rejected});
  }

 private:
  StreamFrames& out_;
  std::map<std::string, std::uint32_t, std::less<>> index_;
  std::string key_;
};

// The checked sentence type of an NMEA frame.
std::optional<std::string_view> nmeaTypeOf(const Frame& frame) {
  if (frame.Protocol != Protocol::NMEA) return std::nullopt;
  return tervik::nmea::CheckedType(tervik::TrimSpace(
      std::string_view(reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size())));
}

}  // namespace

StreamFrames FramesOf(const source::Dataset& dataset) {
  StreamFrames out;
  out.Path = dataset.Path;
  out.SHA256 = dataset.SHA256;
  out.Bytes = dataset.Bytes;
  out.Duration = dataset.Duration;
  out.TimeDomain = dataset.TimeDomain;
  frameTable table(out);
  ForEachFrame(dataset, [&](const FrameEvent& e) {
    table.add(e.Elapsed, e.Protocol, e.Message, e.Bytes, e.Rejected);
  });
  return out;
}

tervik::Result<StreamFrames> ReadStreamFrames(const tervik::Context& ctx, const std::string& path,
                                              const source::DatasetOptions& options) {
  if (source::detail::isPOSPath(path)) {
    auto dataset = source::LoadDataset(ctx, path, options);
    if (!dataset) return tervik::Fail(dataset.error());
    return FramesOf(*dataset);
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return tervik::Fail(tervik::Errorf("abs {}: {}", path, ec.message()));
  auto file = source::detail::datasetFile::Open(absolute.string());
  if (!file) return tervik::Fail(file.error());

  StreamFrames out;
  out.Path = absolute.string();
  out.Bytes = file->Size();
  frameTable table(out);
  source::replayTimeline timeline;
  std::int64_t elapsedNs = 0;
  tervik::receiver::Decoder decoder;
  decoder.OnInvalidFrame = [&](Protocol protocol) {
    table.add(static_cast<double>(elapsedNs) / 1e9, source::RejectedFrameProtocol(protocol),
              source::kRejectedFrameMessage, 0, true);
  };
  source::detail::sha256 digest;
  tervik::Error err = file->ReadBlocks(ctx, [&](std::span<const std::uint8_t> block) {
    digest.Add(block);
    decoder.Feed(block, [&](Frame&& frame) {
      elapsedNs += timeline.advance(source::frameTimestamp(frame)).count();
      table.add(static_cast<double>(elapsedNs) / 1e9, source::FrameProtocolName(frame.Protocol),
                source::FrameMessageName(frame, nmeaTypeOf(frame)),
                static_cast<std::int64_t>(frame.Data.size()), false);
    });
    return tervik::Error();
  });
  if (err) return tervik::Fail(err);
  if (out.Frames.empty()) return tervik::Fail(tervik::Error::New("no GNSS frames found"));
  out.SHA256 = digest.Hex();
  out.Duration = static_cast<double>(elapsedNs) / 1e9;
  out.TimeDomain = timeline.Key();
  return out;
}

}  // namespace korvex::analysis
