// The rules of the About dialog, without widgets: checking for a release, downloading it with
// progress, and handing a verified download to the installer. The dialog shows what this says
// (status text, action button, progress) and forwards the buttons and its 100 ms timer to it.
//
// Downloads are never installed while the program has work of its own that a restart would cut
// short (a recording, a PPK job, a raw import).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "internal/update/release.h"
#include "internal/update/release_check.h"
#include "tervik/base/background_task.h"

namespace korvex::ui {

// Work of the program that an installation must not interrupt.
struct InstallBlockers {
  bool ppkJob = false;
  bool recording = false;  // recording or still saving
  bool import = false;
};

class AboutModel {
 public:
  // `executable` is the running program's path; its folder receives the staging folder.
  AboutModel(update::Release release, std::string executable);
  // Cancels a running task and removes a staging folder that was not handed to an installer.
  ~AboutModel();
  AboutModel(const AboutModel&) = delete;
  AboutModel& operator=(const AboutModel&) = delete;

  // "Check for Updates"; ignored while a task runs.
  void check();
  // The action button: download the offer, or install a finished download. True when the
  // installer was started and the program should now close.
  bool action(const InstallBlockers& blockers);
  // "Cancel Download": ends the running task; its staging folder goes with it.
  void cancel();
  // The 100 ms timer: takes a finished task's result and updates the texts.
  void poll();

  bool running() const { return task_.Running(); }
  // Whether the program should close after the dialog (the installer waits for that).
  bool restart() const { return restart_; }

  // What the dialog shows.
  const std::string& status() const { return status_; }
  const std::string& actionLabel() const { return action_; }  // empty: hidden
  bool controlsEnabled() const { return !running(); }         // "Check for Updates", action
  bool cancelShown() const { return running() && downloading_; }
  std::optional<int> progressPercent() const;  // shown when set
  const std::string& stage() const { return stage_; }

 private:
  struct result {
    std::optional<update::Offer> offer;
    std::string stage;
    tervik::Error err;
  };
  void begin(bool download, std::function<result(const tervik::Context&)> work);
  void removeStage();

  update::Release release_;
  std::string executable_;
  std::optional<update::Client> client_;
  std::optional<update::Offer> offer_;
  std::string stage_;
  std::string status_, action_;
  bool downloading_ = false;
  bool restart_ = false;
  // Written by the download task, read by poll.
  std::shared_ptr<std::atomic<std::int64_t>> done_, total_;
  tervik::BackgroundTask<result> task_;
};

}  // namespace korvex::ui
