// Building the dialogs' child controls at their geometry in layout units: sizes, fonts, combo
// boxes filled from their contents, and reading a box's current text.
#pragma once

#include <QString>

#include <string>

#include "internal/ui/common/widget_geometry.h"
#include "internal/ui/dialogs/connection_form.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QWidget;

namespace korvex::ui {

// Places and creates controls of one dialog at its scale with the UI font.
class DialogControls {
 public:
  DialogControls(QDialog* dialog, double scale);

  // The dialog's client area becomes `w` × `h` units.
  void resize(double w, double h);
  void place(QWidget* w, const UnitRect& r);

  QLabel* label(const std::string& text, const UnitRect& r);
  QLineEdit* edit(const std::string& text, const UnitRect& r, double margin);
  QCheckBox* check(const std::string& text, bool on, const UnitRect& r);
  QPushButton* button(const std::string& text, const UnitRect& r);
  QComboBox* combo(const Choices& choices, bool editable, const UnitRect& r);

 private:
  QDialog* dialog_;
  double scale_;
  QFont font_;
};

// The text a combo box shows (its edit field's, or the selected item's).
std::string comboText(const QComboBox* box);

inline QString qstr(const std::string& s) { return QString::fromStdString(s); }

}  // namespace korvex::ui
