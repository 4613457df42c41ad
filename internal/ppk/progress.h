// What a background task tells the window while it runs: its progress as the status bar shows it
// (a value out of a total, a zero total meaning busy without a measure; whether the task has
// ended, and how), and, for PPK jobs, the lines of its account. The task's thread writes, the
// window's periodic tick reads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

namespace korvex::ppk {

// Writes one line of a job's account to the event log (module "PPK", level INFO).
using Report = std::function<void(std::string_view)>;

// Every call takes the lock.
class Progress {
 public:
  struct View {
    bool begun = false;  // a value was set: the task shows
    std::int64_t current = 0;
    std::int64_t total = 0;
    bool ended = false;
    bool success = false;  // ended with the work done (the bar may flash full)
    friend bool operator==(const View&, const View&) = default;
  };

  // Sets the value (the first call begins the task); ignored once the task has ended.
  void Update(std::int64_t current, std::int64_t total);
  // Ends the task; later calls change nothing.
  void Finish(bool success);
  View Snapshot() const;

 private:
  mutable std::mutex mu_;
  View view_;
};

// Ends a task without success when it goes out of scope, unless the task finished by then: the
// "on every exit path" of the work that begins a task.
class progressScope {
 public:
  explicit progressScope(Progress& progress) : progress_(progress) {}
  progressScope(const progressScope&) = delete;
  progressScope& operator=(const progressScope&) = delete;
  ~progressScope() { progress_.Finish(false); }

 private:
  Progress& progress_;
};

}  // namespace korvex::ppk
