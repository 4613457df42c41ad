/*
 * Keeps running tasks in a locked list, shows the newest, and remembers a successful last finish
 * for a single 100 % view.
 */
#include "internal/ui/status/task_progress.h"

#include <algorithm>

namespace korvex::ui {

int ProgressValue::percent() const {
  if (total <= 0) return 0;
  return static_cast<int>(std::min(std::max<std::int64_t>(current, 0), total) * 100 / total);
}

// A new task clears a pending 100 % view; list iterators stay valid while other tasks are erased,
// so the handle can keep its own.
ProgressTask TaskProgress::begin(ProgressValue initial) {
  std::lock_guard lock(mu_);
  completed_ = false;
  tasks_.push_back(initial);
  return ProgressTask(this, std::prev(tasks_.end()));
}

void ProgressTask::update(std::int64_t current, std::int64_t total) {
  std::lock_guard lock(owner_->mu_);
  if (ended_) return;
  *it_ = {current, total};
}

void ProgressTask::finish(bool success) {
  std::lock_guard lock(owner_->mu_);
  if (ended_) return;
  ended_ = true;
  owner_->tasks_.erase(it_);
  // A failed last task, or a success while others still run, clears completed_.
  owner_->completed_ = owner_->tasks_.empty() && success;
}

StatusProgressView TaskProgress::view() {
  std::lock_guard lock(mu_);
  if (!tasks_.empty()) return {"", tasks_.back(), true};
  if (completed_) {
    completed_ = false;
    return {"", {1, 1}, true};
  }
  return {rightStatus_, {0, 0}, false};
}

ProgressDisplay progressDisplay(const StatusProgressView& view) {
  if (!view.active) return ProgressDisplay::Text;
  return view.value.total > 0 ? ProgressDisplay::Bar : ProgressDisplay::Marquee;
}

}  // namespace korvex::ui
