// The progress model that long background tasks report into and the right half of the status bar
// shows: a percentage for a task that knows its total, a busy marquee for one that does not, and
// the right status text when no task runs. A task that finished successfully shows 100 % once.
//
// Tasks call begin/update/finish from their own threads; the window's tick calls view. Every
// operation holds the model's lock for its whole duration.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace korvex::ui {

struct ProgressValue {
  std::int64_t current = 0;
  std::int64_t total = 0;
  // min(max(current, 0), total) x 100 / total; 0 when total is not positive.
  int percent() const;
  friend bool operator==(const ProgressValue&, const ProgressValue&) = default;
};

// What the status bar shows of the tasks.
struct StatusProgressView {
  std::string text;  // the right status text, when inactive
  ProgressValue value;
  bool active = false;
  friend bool operator==(const StatusProgressView&, const StatusProgressView&) = default;
};

class TaskProgress;

// One task's handle, used by the task's own thread; the model must outlive it.
class ProgressTask {
 public:
  // Sets the task's value, unless it has ended.
  void update(std::int64_t current, std::int64_t total);
  // Ends the task; later calls do nothing. The last task to end with success shows 100 % once.
  void finish(bool success);
  void end() { finish(false); }

 private:
  friend class TaskProgress;
  ProgressTask(TaskProgress* owner, std::list<ProgressValue>::iterator it) : owner_(owner), it_(it) {}
  TaskProgress* owner_;
  std::list<ProgressValue>::iterator it_;
  bool ended_ = false;
};

class TaskProgress {
 public:
  explicit TaskProgress(std::string rightStatus = "") : rightStatus_(std::move(rightStatus)) {}

  // Starts a task with value `initial`.
  ProgressTask begin(ProgressValue initial);

  // The most recently started running task ({"", value, active}); else, once after a successful
  // finish, {"", 1/1, active}; else {right status text, 0/0, inactive}.
  StatusProgressView view();

 private:
  friend class ProgressTask;
  std::mutex mu_;
  std::string rightStatus_;
  bool completed_ = false;
  std::list<ProgressValue> tasks_;  // in start order
};

// How the status bar's right half shows a view.
enum class ProgressDisplay {
  Text,     // the right status text
  Bar,      // the owner-drawn bar with the percentage
  Marquee,  // the busy marquee
};
ProgressDisplay progressDisplay(const StatusProgressView& view);

}  // namespace korvex::ui
