/*
 * Keeps the messages form's state: one tick per definition, the names the user changed, the rates
 * last read from the receiver, and the names it refused. start turns the changed ticks into
 * settings and runs ConfigureMessages on a background task that holds its own reference to the
 * session. refresh polls that task, merges any result through take, and then builds every enabled
 * flag from the connection, the idle state and these sets.
 */
#include "internal/ui/dialogs/messages_form.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace korvex::ui {

MessagesForm::MessagesForm(std::shared_ptr<source::Session> session)
    : session_(std::move(session)), definitions_(source::MessageDefinitions()) {
  // Boxes start ticked for messages the session has observed; without a session, all boxes start
  // unticked.
  const std::set<std::string> seen = session_ ? session_->ObservedMessages() : std::set<std::string>{};
  for (const source::MessageDefinition& d : definitions_) checked_.push_back(seen.contains(d.Name));
}

void MessagesForm::toggle(std::size_t index, bool checked) {
  if (index >= definitions_.size()) return;
  checked_[index] = checked;
  // A name stays dirty until a result reports its rate, even if its box is ticked back.
  dirty_.insert(definitions_[index].Name);
}

bool MessagesForm::start(bool poll, bool saveToFlash) {
  // A second start while one is running is refused, so at most one transaction is pending.
  if (!idle() || !connected()) return false;
  std::vector<source::MessageSetting> settings;
  if (!poll) {
    for (std::size_t i = 0; i < definitions_.size(); ++i) {
      const source::MessageDefinition& d = definitions_[i];
      if (!dirty_.contains(d.Name)) continue;
      std::uint8_t period = 0;
      if (checked_[i]) {
        auto rate = rates_.find(d.Name);
        // A ticked message uses the rate last read, or the definition's Period when none was read
        // or the rate read was 0. For example, a rate of 5 read earlier gives 5. An unticked
        // message sends 0.
        period = rate != rates_.end() && rate->second != 0 ? rate->second : d.Period;
      }
      settings.push_back({d.Name, period});
    }
    // A set with no changes returns false without starting anything.
    if (settings.empty()) return false;
  }
  // This is remembered so that take words the status for a poll or for a set.
  polling_ = poll;
  const bool save = !poll && saveToFlash;
  status_ = poll ? "Reading message settings..." : "Applying message settings...";
  // The lambda copies the shared pointer, so the session stays alive until the task returns.
  pending_.Start([session = session_, settings = std::move(settings), poll, save](const tervik::Context&) {
    return session->ConfigureMessages(settings, poll, save);
  });
  return true;
}

void MessagesForm::take(const source::MessageResult& r) {
  for (std::size_t i = 0; i < definitions_.size(); ++i) {
    const std::string& name = definitions_[i].Name;
    auto rate = r.Rates.find(name);
    // Names missing from the result keep their tick and their dirty mark.
    if (rate == r.Rates.end()) continue;
    rates_[name] = rate->second;
    unsupported_.erase(name);
    dirty_.erase(name);
    // A reported rate of 0 unticks the box, and any other rate ticks it.
    checked_[i] = rate->second != 0;
  }
  // Unsupported names are added after the loop, so a name that is both rated and listed ends up
  // disabled.
  unsupported_.insert(r.Unsupported.begin(), r.Unsupported.end());
  if (r.Err) {
    // On error, the count of applied changes comes before the error text.
    status_ = fmt::format("{} applied. {}", r.Applied.size(), r.Err.Text());
  } else if (polling_) {
    status_ = fmt::format("Read {} message settings.", r.Rates.size());
    if (!r.Unsupported.empty()) status_ += fmt::format(" Unsupported: {}", fmt::join(r.Unsupported, ", "));
  } else {
    status_ = fmt::format("Applied {} message changes.", r.Applied.size());
    if (r.Saved) status_ += " Saved to flash.";
  }
}

MessagesView MessagesForm::refresh() {
  // Poll yields a result only once the task has finished, and that result is merged before the
  // view is built.
  if (auto result = pending_.Poll()) take(*result);
  const bool live = connected();
  const bool free = idle();
  MessagesView v;
  v.checked = checked_;
  for (const source::MessageDefinition& d : definitions_) {
    // A box is disabled while disconnected, while a transaction runs, and once its name was
    // reported unsupported.
    v.boxEnabled.push_back(live && free && !unsupported_.contains(d.Name));
  }
  v.pollEnabled = live && free;
  v.flashEnabled = live && free;
  v.setEnabled = live && free && !dirty_.empty();
  v.closeEnabled = free;
  // A disconnection replaces the last status, but not while a transaction is still running.
  if (!live && free) status_ = "Connect a device to configure message output.";
  v.status = status_;
  return v;
}

void MessagesForm::wait() {
  // Wait blocks until the task returns, then the result is merged as in refresh.
  if (auto result = pending_.Wait()) take(*result);
}

}  // namespace korvex::ui
