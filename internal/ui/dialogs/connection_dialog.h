// The connection settings dialog: serial line settings or TCP host and port, for the kind of the
// window's current connection. Invalid settings are shown and the dialog stays open.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "internal/source/connection_config.h"

class QComboBox;
class QLineEdit;

namespace korvex::ui {

class ConnectionDialog : public QDialog {
 public:
  // `ports`: the serial ports offered (a typed path is used as typed).
  ConnectionDialog(QWidget* parent, double scale, const source::ConnectionConfig& current,
                   const std::vector<std::string>& ports);

  // The settings, as accepted.
  const source::ConnectionConfig& config() const { return config_; }

 private:
  void ok();

  source::ConnectionConfig config_;
  QComboBox* port_ = nullptr;
  QComboBox* baud_ = nullptr;
  QComboBox* dataBits_ = nullptr;
  QComboBox* stopBits_ = nullptr;
  QComboBox* parity_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* tcpPort_ = nullptr;
};

}  // namespace korvex::ui
