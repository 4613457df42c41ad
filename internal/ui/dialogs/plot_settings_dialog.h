// The plot settings dialog ("Settings"): position origin, real-time buffer size and the automatic
// download of the RTKLIB tools. OK saves the configuration first; a failed save is shown and the
// dialog stays open with nothing changed.
#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>

#include "internal/config/app_config.h"
#include "internal/model/geodetic.h"
#include "internal/model/plot_options.h"
#include "tervik/base/error.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvex::ui {

class PlotSettingsDialog : public QDialog {
 public:
  struct Window {
    std::function<config::AppConfig()> appConfig;                 // the configuration now
    std::function<tervik::Error(const config::AppConfig&)> save;  // saves and keeps it
    std::function<std::optional<model::Geodetic>()> position;     // the live position; none
  };
  PlotSettingsDialog(QWidget* parent, double scale, Window window);

  // The options, as accepted.
  const model::PlotOptions& options() const { return options_; }

 private:
  void updateMode();
  void updatePositionButton();
  void ok();

  Window w_;
  double scale_;
  model::PlotOptions options_;
  QComboBox* origin_ = nullptr;
  QLabel* description_ = nullptr;
  QPushButton* getPosition_ = nullptr;
  QWidget* coordinates_[6] = {};  // the three labels and the three fields
  QLineEdit* lat_ = nullptr;
  QLineEdit* lon_ = nullptr;
  QLineEdit* h_ = nullptr;
  QLineEdit* rtBuffer_ = nullptr;
  QCheckBox* autoDownload_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer timer_;
};

}  // namespace korvex::ui
