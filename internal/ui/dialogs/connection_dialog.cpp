/*
 * Builds one of two layouts, chosen by the current connection's kind. For "tcpcli" there are host
 * and port line edits; otherwise there are five serial combo boxes filled from serialChoices. Only
 * the chosen layout's widgets are created, so a non-null host_ is how ok() knows which fields to
 * read. OK sends the field texts through readConnection. A failure is shown in a warning and the
 * dialog stays open; a success replaces config_ and accepts.
 */
#include "internal/ui/dialogs/connection_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "internal/ui/common/message_box.h"
#include "internal/ui/dialogs/dialog_controls.h"

namespace korvex::ui {

ConnectionDialog::ConnectionDialog(QWidget* parent, double scale,
                                   const source::ConnectionConfig& current,
                                   const std::vector<std::string>& ports)
    : QDialog(parent), config_(current) {
  setObjectName("connectionDialog");
  DialogControls c(this, scale);
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  if (current.Kind == "tcpcli") {
    setWindowTitle("TCP connection");
    c.resize(420, 144);
    c.label("Server / IP address", {20, 20, 276, 18});
    c.label("Port", {308, 20, 92, 18});
    host_ = c.edit(current.Host, {20, 44, 276, 24}, 6);
    host_->setObjectName("host");
    tcpPort_ = c.edit(std::to_string(current.TCPPort), {308, 44, 92, 24}, 6);
    tcpPort_->setObjectName("tcpPort");
    // Only digits can be typed, and an empty field is allowed. The 1–65535 range is enforced later
    // by readConnection.
    tcpPort_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), tcpPort_));
    ok = c.button("OK", {222, 96, 85, 28});
    cancel = c.button("Cancel", {315, 96, 85, 28});
    host_->setFocus();
  } else {
    setWindowTitle("Serial settings");
    // The window's outer 400 x 340 less its frame.
    c.resize(384, 302);
    // The rows hold references into `s`, which lives until the end of this block, past the loop.
    const SerialChoices s = serialChoices(current, ports);
    struct Row {
      const char* label;
      double y;
      const Choices& choices;
      bool editable;
      QComboBox** box;
      const char* name;
    };
    // Each y is a row's top; its label sits 4 units lower so the text lines up with the combo box.
    const Row rows[] = {{"Serial port", 20, s.port, true, &port_, "port"},
                        {"Baud rate", 58, s.baud, true, &baud_, "baud"},
                        {"Data bits", 96, s.dataBits, false, &dataBits_, "dataBits"},
                        {"Stop bits", 134, s.stopBits, false, &stopBits_, "stopBits"},
                        {"Parity", 172, s.parity, false, &parity_, "parity"}};
    for (const Row& r : rows) {
      c.label(r.label, {18, r.y + 4, 110, 22});
      *r.box = c.combo(r.choices, r.editable, {135, r.y, 230, 190});
      (*r.box)->setObjectName(r.name);
    }
    c.label("Flow control: Off", {18, 215, 347, 24});
    ok = c.button("OK", {180, 262, 85, 28});
    cancel = c.button("Cancel", {280, 262, 85, 28});
    port_->setFocus();
  }
  ok->setObjectName("ok");
  // As the default button, OK is what Enter presses.
  ok->setDefault(true);
  // OK goes through validation instead of straight to accept(), so invalid settings never close
  // the dialog.
  connect(ok, &QPushButton::clicked, this, [this] { this->ok(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ConnectionDialog::ok() {
  ConnectionTexts t;
  if (host_ != nullptr) {
    t.host = host_->text().toStdString();
    t.tcpPort = tcpPort_->text().toStdString();
  } else {
    t.port = comboText(port_);
    t.baud = comboText(baud_);
    t.dataBits = comboText(dataBits_);
    t.stopBits = comboText(stopBits_);
    t.parity = comboText(parity_);
  }
  auto next = readConnection(config_, t);
  if (!next) {
    warn(this, "Connection settings", next.error().Text());
    return;
  }
  // config_ changes only after validation succeeds, so a rejected attempt leaves the earlier
  // settings intact.
  config_ = std::move(*next);
  accept();
}

}  // namespace korvex::ui
