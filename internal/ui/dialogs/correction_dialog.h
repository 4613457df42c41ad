// The correction dialog: edits and saves the correction source, starts and stops forwarding it
// to the window's live session, and mirrors the stream's state, counters and log every 250 ms.
// Forwarding keeps running after the dialog closes.
#pragma once

#include <QDialog>
#include <QTimer>

#include <string>

#include "internal/ui/dialogs/correction_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvex::ui {

class CorrectionDialog : public QDialog {
 public:
  CorrectionDialog(QWidget* parent, double scale, const source::CorrectionConfig& initial,
                   CorrectionForm::Window window);

 private:
  CorrectionFields fields() const;
  void refresh();
  void layoutMonitor();
  void report(const CorrectionFailure& failed);

  CorrectionForm form_;
  double scale_;
  std::string monitorText_;
  QComboBox* source_ = nullptr;
  QCheckBox* tls_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* mountpoint_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* sendGGA_ = nullptr;
  QLabel* gga_ = nullptr;
  QCheckBox* logToFile_ = nullptr;
  QCheckBox* mixedLog_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* connect_ = nullptr;
  QLabel* state_ = nullptr;
  QLabel* counters_ = nullptr;
  QCheckBox* monitorShown_ = nullptr;
  QPlainTextEdit* monitor_ = nullptr;
  QPushButton* close_ = nullptr;
  QTimer timer_;
};

}  // namespace korvex::ui
