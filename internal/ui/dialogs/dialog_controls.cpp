/*
 * Creates each child control of one dialog at a rectangle given in layout units, scaled by the
 * dialog's factor and drawn in the shared UI font. Every creator builds its widget with the dialog
 * as parent, sets its content, and then calls place, so Qt's parent ownership deletes the widgets
 * together with the dialog. combo fills the box from Choices before placing it and then restores
 * the closed box's natural height.
 */
#include "internal/ui/dialogs/dialog_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

#include "internal/graphics/fonts.h"

namespace korvex::ui {

DialogControls::DialogControls(QDialog* dialog, double scale)
    : dialog_(dialog), scale_(scale), font_(graphics::UIFont(13 * scale, dialog)) {
  dialog_->setFont(font_);
}

void DialogControls::resize(double w, double h) {
  // Fractions are truncated: at scale 1.5, 600 × 292 units become 900 × 438 pixels. The fixed size
  // stops the user from resizing the dialog.
  dialog_->setFixedSize(static_cast<int>(w * scale_), static_cast<int>(h * scale_));
}

void DialogControls::place(QWidget* w, const UnitRect& r) { placeWidget(w, r, scale_, font_); }

QLabel* DialogControls::label(const std::string& text, const UnitRect& r) {
  auto* l = new QLabel(qstr(text), dialog_);
  place(l, r);
  return l;
}

QLineEdit* DialogControls::edit(const std::string& text, const UnitRect& r, double margin) {
  auto* e = new QLineEdit(qstr(text), dialog_);
  // The margin is in units and is applied left and right only.
  const int m = static_cast<int>(margin * scale_);
  e->setTextMargins(m, 0, m, 0);
  place(e, r);
  return e;
}

QCheckBox* DialogControls::check(const std::string& text, bool on, const UnitRect& r) {
  auto* c = new QCheckBox(qstr(text), dialog_);
  c->setChecked(on);
  place(c, r);
  return c;
}

QPushButton* DialogControls::button(const std::string& text, const UnitRect& r) {
  auto* b = new QPushButton(qstr(text), dialog_);
  // With autoDefault off, a focused button does not become the dialog's default for the Enter key.
  b->setAutoDefault(false);
  place(b, r);
  return b;
}

QComboBox* DialogControls::combo(const Choices& choices, bool editable, const UnitRect& r) {
  auto* box = new QComboBox(dialog_);
  box->setEditable(editable);
  for (const std::string& item : choices.items) box->addItem(qstr(item));
  // A selected index of -1 leaves no item chosen, as for a value outside the list.
  box->setCurrentIndex(choices.selected);
  if (editable) box->setEditText(qstr(choices.text));
  // The geometry's height is the drop-down's; the closed box keeps its natural height.
  place(box, {r.x, r.y, r.w, 0});
  // The zero height given to place is replaced by the box's size hint.
  box->resize(box->width(), box->sizeHint().height());
  return box;
}

std::string comboText(const QComboBox* box) { return box->currentText().toStdString(); }

}  // namespace korvex::ui
