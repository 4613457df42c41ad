// The messages dialog without its widgets: which receiver messages are ticked, changed or
// refused, the poll and set transactions run in the background, and what the form shows.
//
// The transaction runs on the session that was live when the dialog opened. The window drops its
// reference when the link goes down, so the form and its running task share ownership of that
// session: it stays valid until the task has returned. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "internal/source/message_config.h"
#include "internal/source/session.h"
#include "tervik/base/background_task.h"

namespace korvex::ui {

// What the form shows after a refresh; one entry per definition in the boxes' vectors.
struct MessagesView {
  std::vector<bool> checked;
  std::vector<bool> boxEnabled;
  bool pollEnabled = false;
  bool setEnabled = false;
  bool flashEnabled = false;  // "Save config to flash"
  bool closeEnabled = true;
  std::string status;
};

class MessagesForm {
 public:
  // `session`: the live session when the dialog opens, or none. Boxes start ticked for the
  // messages seen in its stream.
  explicit MessagesForm(std::shared_ptr<source::Session> session);

  const std::vector<source::MessageDefinition>& definitions() const { return definitions_; }

  // The user ticked or unticked box `index`.
  void toggle(std::size_t index, bool checked);

  // Starts a poll, or a set of the changed messages followed, with `saveToFlash`, by a save.
  // Refused (false) while one runs, without a connected session, or for a set with nothing
  // changed.
  bool start(bool poll, bool saveToFlash);

  // Takes an arrived result, then the view.
  MessagesView refresh();

  // Whether the dialog may close: no transaction is running.
  bool idle() const { return !pending_.Running(); }

  // Blocks until a running transaction has returned and takes its result; for tests.
  void wait();

 private:
  void take(const source::MessageResult& r);
  bool connected() const { return session_ && session_->Connected(); }

  std::shared_ptr<source::Session> session_;
  std::vector<source::MessageDefinition> definitions_;
  std::vector<bool> checked_;
  std::set<std::string> dirty_;
  std::map<std::string, std::uint8_t> rates_;
  std::set<std::string> unsupported_;
  bool polling_ = false;
  std::string status_;
  tervik::BackgroundTask<source::MessageResult> pending_;
};

}  // namespace korvex::ui
