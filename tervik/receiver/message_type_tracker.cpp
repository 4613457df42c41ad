#include "tervik/receiver/message_type_tracker.h"

#include <algorithm>
#include <tuple>

namespace tervik::receiver {

void MessageTypeTracker::Update(const Frame& frame) {
  FrameType type = IdentifyFrame(frame);
  std::lock_guard lock(mu_);
  auto it = types_.find(type);
  if (it == types_.end()) {
    MessageTypeInfo info;
    static_cast<FrameType&>(info) = type;
    it = types_.emplace(std::move(type), std::move(info)).first;
  }
  MessageTypeInfo& info = it->second;
  ++info.Count;
  if (frame.Timestamp.After(info.LastSeen)) info.LastSeen = frame.Timestamp;
}

std::vector<MessageTypeInfo> MessageTypeTracker::Snapshot() const {
  std::vector<MessageTypeInfo> out;
  {
    std::lock_guard lock(mu_);
    out.reserve(types_.size());
    for (const auto& [type, info] : types_) out.push_back(info);
  }
  // Stable over the map's full-key order, so the result is the same on every call.
  std::ranges::stable_sort(out, [](const MessageTypeInfo& a, const MessageTypeInfo& b) {
    return std::tie(a.Protocol, a.ID, a.Name) < std::tie(b.Protocol, b.ID, b.Name);
  });
  return out;
}

}  // namespace tervik::receiver
