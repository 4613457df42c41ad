/*
 * Checks which task the view shows, the single 100 % after success, the integer percentage, and
 * reporting from several threads at once.
 */
#include "internal/ui/status/task_progress.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace korvex::ui {
namespace {

TEST(TaskProgress, LatestTaskShownAndASuccessShowsHundredPercentOnce) {
  TaskProgress progress("idle");
  EXPECT_EQ(progress.view(), (StatusProgressView{"idle", {0, 0}, false}));
  EXPECT_EQ(progressDisplay(progress.view()), ProgressDisplay::Text);

  // A total of 0 counts as unknown, so the view is a marquee until update gives one.
  ProgressTask first = progress.begin({0, 0});
  EXPECT_EQ(progressDisplay(progress.view()), ProgressDisplay::Marquee);  // no total yet
  first.update(5, 10);
  EXPECT_EQ(progressDisplay(progress.view()), ProgressDisplay::Bar);
  ProgressTask second = progress.begin({1, 4});
  EXPECT_EQ(progress.view().value.percent(), 25);  // the one started last
  // Finishing the second while the first runs leaves no pending 100 %; the view falls back to the
  // first at 5/10.
  second.finish(true);
  EXPECT_EQ(progress.view().value.percent(), 50);  // the first still runs
  first.finish(true);
  first.update(1, 1);  // ended: ignored
  first.end();
  EXPECT_EQ(progress.view(), (StatusProgressView{"", {1, 1}, true}));
  EXPECT_EQ(progress.view(), (StatusProgressView{"idle", {0, 0}, false}));

  // A failed end shows the text state, not 100 %.
  ProgressTask failed = progress.begin({0, 0});
  failed.end();
  EXPECT_FALSE(progress.view().active);
}

TEST(TaskProgress, PercentIsClampedIntegerArithmetic) {
  EXPECT_EQ((ProgressValue{-5, 10}).percent(), 0);
  EXPECT_EQ((ProgressValue{15, 10}).percent(), 100);
  // 200 / 3 truncates to 66.
  EXPECT_EQ((ProgressValue{2, 3}).percent(), 66);
  EXPECT_EQ((ProgressValue{5, 0}).percent(), 0);
}

TEST(TaskProgress, TasksReportFromTheirOwnThreadsWhileTheWindowLooks) {
  TaskProgress progress;
  std::vector<std::jthread> tasks;
  for (int t = 0; t < 4; ++t) {
    tasks.emplace_back([&progress] {
      ProgressTask task = progress.begin({0, 1000});
      for (int i = 0; i <= 1000; ++i) task.update(i, 1000);
      task.finish(true);
    });
  }
  for (int i = 0; i < 1000; ++i) {
    const StatusProgressView v = progress.view();
    if (v.active) {
      EXPECT_GE(v.value.percent(), 0);
      EXPECT_LE(v.value.percent(), 100);
    }
  }
  // Clearing the jthreads joins them, so every task has finished before the last views.
  tasks.clear();
  // The loop above may already have shown the one 100 % view; after it, the bar is gone.
  (void)progress.view();
  EXPECT_FALSE(progress.view().active);
}

}  // namespace
}  // namespace korvex::ui
