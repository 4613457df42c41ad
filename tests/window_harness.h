// What the offscreen window tests share: the one application object (offscreen platform) and
// running its event loop until a condition holds.
#pragma once

#include <stdlib.h>

#include <QApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace korvex::testing {

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "korvex_window_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs the event loop until `done` or `limit` has passed; whether `done` held.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace korvex::testing
