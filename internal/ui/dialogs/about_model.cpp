/*
 * Runs the About dialog's update flow as at most one background task at a time. check() looks for
 * a newer release, and action() either downloads the offer into a staging folder beside the
 * executable or, once a download is staged and nothing blocks, starts the installer. poll(),
 * driven by the dialog's timer, takes a finished task's result into offer_, stage_, the status
 * text and the action label. While a download runs, poll() also builds progress text from two
 * atomic counters the task writes. The staging folder belongs to the model until it is handed to
 * the installer.
 */
#include "internal/ui/dialogs/about_model.h"

#include <filesystem>

#include <fmt/format.h>

#include "internal/update/installer.h"
#include "internal/update/staging.h"

namespace korvex::ui {

// A total of -1 means the length is not known yet. The counters are shared pointers so the
// download lambda holds its own references to them.
AboutModel::AboutModel(update::Release release, std::string executable)
    : release_(std::move(release)),
      executable_(std::move(executable)),
      done_(std::make_shared<std::atomic<std::int64_t>>(0)),
      total_(std::make_shared<std::atomic<std::int64_t>>(-1)) {}

AboutModel::~AboutModel() {
  // The task is cancelled first, then the last recorded stage is removed. After a successful
  // handover stage_ is empty, so the installer's folder is kept.
  task_.Cancel();
  removeStage();
}

void AboutModel::removeStage() {
  update::RemoveStage(stage_);
  stage_.clear();
}

void AboutModel::begin(bool download, std::function<result(const tervik::Context&)> work) {
  // Resetting the counters keeps a previous download's numbers out of the new progress.
  // downloading_ tells poll, cancelShown and progressPercent whether the running task is a
  // download or only a check.
  done_->store(0);
  total_->store(-1);
  downloading_ = download;
  task_.Start(std::move(work));
}

void AboutModel::check() {
  if (running()) return;
  // Refusals come in order: an unparsable (development) version, then a missing key or feed, then
  // a client that cannot be built. None of them starts a task.
  if (!update::ParseVersion(release_.Version)) {
    status_ = "This development build does not check for release updates.";
    return;
  }
  if (release_.PublicKey.empty() || release_.FeedURL.empty()) {
    status_ = "Self-update is switched off in this build: it has no release signing key or feed.";
    return;
  }
  auto client = update::Client::New(release_);
  if (!client) {
    status_ = client.error().Text();
    return;
  }
  client_ = *client;
  // A new check forgets the old offer and deletes any staged download, so a stale stage can never
  // be installed against a new offer.
  offer_.reset();
  removeStage();
  action_.clear();
  status_ = "Checking for updates…";
  // The lambda captures copies of the client and version rather than `this`, so the task reads no
  // model member while it runs.
  begin(false, [client = *client_, version = release_.Version](const tervik::Context& ctx) {
    auto offer = client.Check(ctx, version);
    if (!offer) return result{std::nullopt, "", offer.error()};
    return result{*offer, "", {}};
  });
}

bool AboutModel::action(const InstallBlockers& blockers) {
  // The first press with no stage starts the download and returns false. A press with a stage
  // checks the blockers in order (PPK job, recording, import), and the first raised one decides
  // the message.
  if (running() || !offer_ || !client_) return false;
  if (stage_.empty()) {
    status_ = "Starting download…";
    // For example, "/opt/korvex/korvex" gives the folder "/opt/korvex".
    const std::string folder = std::filesystem::path(executable_).parent_path().string();
    begin(true, [client = *client_, offer = *offer_, folder, done = done_,
                 total = total_](const tervik::Context& ctx) {
      auto stage = update::Download(ctx, client, offer, folder,
                                    [&](std::int64_t d, std::int64_t t) {
                                      total->store(t);
                                      done->store(d);
                                    });
      // The offer is returned even on failure, so poll keeps offer_ and can offer "Retry
      // download".
      if (!stage) return result{offer, "", stage.error()};
      return result{offer, *stage, {}};
    });
    return false;
  }
  if (blockers.ppkJob) {
    status_ = "Finish the PPK task before installing the update.";
    return false;
  }
  if (blockers.recording) {
    status_ = "Stop recording and wait for it to finish before installing.";
    return false;
  }
  if (blockers.import) {
    status_ = "Wait for the raw import to finish before installing.";
    return false;
  }
  // A non-empty Error means the installer did not start; the stage stays so a later press can try
  // again.
  if (tervik::Error err = update::StartInstaller(stage_, offer_->manifest.Version)) {
    status_ = "Could not start installer. " + err.Text();
    return false;
  }
  stage_.clear();  // the installer's now
  restart_ = true;
  return true;
}

void AboutModel::cancel() {
  if (!running()) return;
  task_.Cancel();  // the download removes its own staging folder when cancelled
  status_ = "Download canceled.";
  // "Retry download" is set only when an offer exists, so a check that is cancelled without one
  // leaves the action label untouched.
  if (offer_) action_ = "Retry download";
}

void AboutModel::poll() {
  if (!running()) return;
  // The cases are tried in order: error, then a staged download, then a new offer, then up to
  // date. A download's result always ends up in the stage or the error branch.
  if (std::optional<result> r = task_.Poll()) {
    // The stage is recorded before the error test, so a path returned alongside an error is still
    // removed later.
    if (!r->stage.empty()) stage_ = r->stage;
    if (r->err) {
      status_ = tervik::Is(r->err, tervik::ErrCanceled) ? "Download canceled." : r->err.Text();
      if (offer_) action_ = "Retry download";
    } else if (!stage_.empty()) {
      action_ = "Install and Restart";
      status_ = "Download verified. Ready to install " + offer_->manifest.Version + ".";
    } else if (r->offer) {
      offer_ = r->offer;
      action_ = "Update";
      status_ = offer_->manifest.Version + " is available.";
    } else {
      status_ = "You have the latest version.";
    }
    return;
  }
  // Progress text is built only for a running download; a check keeps "Checking for updates…".
  if (!offer_ || !downloading_) return;
  const std::int64_t total = total_->load(), done = done_->load();
  const std::string& version = offer_->manifest.Version;
  // Examples: total -1 and done 1024 give "… 1024 bytes received". Done equal to total gives
  // "Verifying…", since the bytes are in and only the check remains. Otherwise 1024 of 409600
  // gives 1024 * 100 / 409600 = 0%.
  if (total < 1) {
    status_ = fmt::format("Downloading {}… {} bytes received", version, done);
  } else if (done == total) {
    status_ = fmt::format("Verifying {}… ({} bytes)", version, done);
  } else {
    status_ = fmt::format("Downloading {}… {}% ({} / {} bytes)", version,
                          std::min<std::int64_t>(100, done * 100 / total), done, total);
  }
}

std::optional<int> AboutModel::progressPercent() const {
  if (!running() || !downloading_) return std::nullopt;
  const std::int64_t total = total_->load(), done = done_->load();
  // No percentage without a known length; nullopt makes the dialog hide the bar. The result is
  // capped at 100 in case more bytes arrive than were announced.
  if (total < 1) return std::nullopt;
  return static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
}

}  // namespace korvex::ui
