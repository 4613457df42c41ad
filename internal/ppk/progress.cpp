/*
 * Keeps a task's progress view under one mutex. Update moves the value until Finish ends the task
 * once, filling the bar on success, and Snapshot hands the window a copy of the view.
 */
#include "internal/ppk/progress.h"

namespace korvex::ppk {

void Progress::Update(std::int64_t current, std::int64_t total) {
  std::lock_guard lock(mu_);
  if (view_.ended) return;
  view_.begun = true;
  view_.current = current;
  view_.total = total;
}

void Progress::Finish(bool success) {
  std::lock_guard lock(mu_);
  if (view_.ended) return;
  view_.ended = true;
  view_.success = success;
  if (success) view_.current = view_.total;
}

Progress::View Progress::Snapshot() const {
  std::lock_guard lock(mu_);
  return view_;
}

}  // namespace korvex::ppk
