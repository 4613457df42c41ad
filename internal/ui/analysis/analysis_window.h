// The offline analysis window: a modal window over the main window with the file, stream,
// signal, reference and filter controls on the left, the charts and the report on the right.
// What each control does is the model's (analysis_model.h); the window copies its controls into
// the model, runs the command and shows the result. Loads run in the background (the window's
// 100 ms tick takes them), so the window never blocks.
#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/analysis/summary.h"
#include "internal/graphics/canvas.h"
#include "internal/ui/analysis/analysis_loader.h"
#include "internal/ui/analysis/analysis_model.h"
#include "internal/ui/plots/client_area.h"
#include "tervik/base/error.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvex::ui {

class AnalysisWindow : public QDialog, private ClientHandler {
 public:
  // What the window needs of the program.
  struct Host {
    double scale = 1;
    analysis::BuildInfo build;
    // The files an export must never replace (the running recording's, the open replay's).
    std::function<std::vector<std::string>()> filesInUse;
    // A file to load at once; empty: none.
    std::string startPath;
    // Started with the analysis option: errors become the run's error; when `closeDue` says so
    // the window writes `snapshot` (charts PNG) and `report` (summary JSON) and closes.
    bool verification = false;
    std::function<bool()> closeDue;
    std::string snapshot;
    std::string report;
  };
  AnalysisWindow(QWidget* parent, Host host);
  ~AnalysisWindow() override;

  // After the window closed: where the main window's replay should go ("Seek replay").
  const std::optional<ReplayJump>& jump() const { return jump_; }
  // The first error of a verification run; none otherwise.
  const tervik::Error& runError() const { return runError_; }

  // For tests that look past the widgets.
  AnalysisModel& model() { return model_; }
  bool loading() const { return loader_.running(); }
  // A click of the button with control id `id` (614 open, 615 positions CSV, 616 summary, 617
  // charts, 618 save session, 619 open session, 621 signal CSV, 622 apply, 613 seek).
  void command(int id);
  // The report box's text.
  std::string reportText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // ClientHandler.
  void paintClient() override;
  void resizeClient() override;
  void mousePress(double x, double y) override;
  void mouseMove(double, double) override {}
  void mouseRelease(double x, double y) override;
  void mouseDoubleClick(double, double) override {}
  void mouseWheel(double, double, double) override {}
  void mouseCaptureLost() override;

  void build();
  void load(const std::string& path);
  void tick();
  void finishLoad(AnalysisLoad load);
  void automaticReport();
  // Copies the controls into the model / the model into the controls.
  void readFields();
  void showModel();
  void refill();
  void error(const tervik::Error& err);
  void exportTo(int id);
  void openSession();
  void advancedDialog();
  tervik::Error checkedPath(const std::string& path) const;

  Host host_;
  AnalysisModel model_;
  AnalysisLoader loader_;
  std::optional<ReplayJump> jump_;
  tervik::Error runError_;
  bool autoReported_ = false;
  double width_ = 0, height_ = 0;
  std::optional<graphics::Canvas> canvas_;
  QTimer timer_;
  ClientArea* client_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* cancelLoad_ = nullptr;
  QLineEdit* startDate_ = nullptr;
  QCheckBox* ellipsoidal_ = nullptr;
  QComboBox* file_ = nullptr;
  QComboBox* stream_ = nullptr;
  QComboBox* signal_ = nullptr;
  QComboBox* reference_ = nullptr;
  QComboBox* quality_ = nullptr;
  QComboBox* chartMode_ = nullptr;
  QLineEdit* lat_ = nullptr;
  QLineEdit* lon_ = nullptr;
  QLineEdit* heightField_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
  QLineEdit* gap_ = nullptr;
  QLineEdit* hLimit_ = nullptr;
  QLineEdit* vLimit_ = nullptr;
  QLineEdit* replayTime_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
};

}  // namespace korvex::ui
