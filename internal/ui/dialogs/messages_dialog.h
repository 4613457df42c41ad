// The messages dialog: which NMEA and RTCM messages the receiver outputs, read ("Poll") and
// changed ("Set", optionally saved to flash) through the session live when the dialog opened.
// The transaction runs in the background; the dialog cannot be closed while it runs.
#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>
#include <vector>

#include "internal/ui/dialogs/messages_form.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace korvex::ui {

class MessagesDialog : public QDialog {
 public:
  MessagesDialog(QWidget* parent, double scale, std::shared_ptr<source::Session> session);

  // Close, Escape and the close box are ignored while a transaction runs.
  void reject() override;

 private:
  void refresh();
  void start(bool poll);

  MessagesForm form_;
  std::vector<QCheckBox*> boxes_;
  QPushButton* poll_ = nullptr;
  QPushButton* set_ = nullptr;
  QCheckBox* flash_ = nullptr;
  QPushButton* close_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer timer_;
};

}  // namespace korvex::ui
