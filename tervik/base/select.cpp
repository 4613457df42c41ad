/*
 * Implements Select's waiting: Wait, WaitUntil, WaitFor and Poll all go through run, which scans
 * the cases for one it can claim. When blocking, run hands that scan to WaitAny together with one
 * watch point per case (and the context's Done signal) so the scan can be retried when a source
 * notifies. The claimed case's callback runs only after the wait has returned.
 */
#include "tervik/base/select.h"

namespace tervik {

Select::Select() = default;
Select::~Select() = default;
Select::Select(Select&&) noexcept = default;
Select& Select::operator=(Select&&) noexcept = default;

bool Select::run(const Context* ctx, std::optional<detail::SteadyTime> deadline, bool block,
                 Error* ctxErr) {
  const std::size_t n = cases_.size();
  // rotate_ advances on every call, so with three cases successive calls start the scan at 0, 1,
  // 2, 0; with no cases start is 0 and no modulo by zero is taken.
  const std::size_t start = n == 0 ? 0 : rotate_++ % n;
  detail::SelectCase* chosen = nullptr;
  // Returns true once something ends the wait: a case claimed its event, or the context has an
  // error, stored in ctxErr. Cases are tried first, so a ready case wins over an ended context.
  auto attempt = [&] {
    for (std::size_t i = 0; i < n; ++i) {
      detail::SelectCase* c = cases_[(start + i) % n].get();
      if (c->TryTake()) {
        chosen = c;
        return true;
      }
    }
    if (ctx) {
      if (Error err = ctx->Err()) {
        *ctxErr = err;
        return true;
      }
    }
    return false;
  };
  if (!block) {
    // A single scan; if nothing is ready, chosen stays null and false is returned.
    attempt();
  } else {
    std::vector<detail::WatchPoint> points;
    points.reserve(n + 1);
    for (const auto& c : cases_) {
      detail::WatchPoint p;
      if (c->Point(p)) points.push_back(p);
    }
    // Only a context that can end adds its Done signal; attempt still checks Err on every scan.
    if (ctx && ctx->CanEnd()) points.push_back(ctx->Done().WatchPoint());
    detail::WaitAny(points, attempt, deadline);
  }
  // The callback runs after every Waiter is gone, so it may block or wait on the same sources.
  if (chosen) chosen->Fire();
  // WaitUntil and WaitFor report a timeout as false; Wait(ctx) ignores this and returns the
  // context error instead.
  return chosen != nullptr;
}

void Select::Wait() { run(nullptr, std::nullopt, true, nullptr); }

Error Select::Wait(const Context& ctx) {
  Error err;
  run(&ctx, std::nullopt, true, &err);
  return err;
}

bool Select::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  return run(nullptr, deadline, true, nullptr);
}

bool Select::WaitFor(Duration timeout) {
  return WaitUntil(std::chrono::steady_clock::now() + timeout);
}

bool Select::Poll() { return run(nullptr, std::nullopt, false, nullptr); }

}  // namespace tervik
