// Message boxes that know when nobody can answer them: on a headless platform (offscreen, minimal)
// no box is shown, as it would wait forever.
#pragma once

#include <QString>

#include <string>

class QWidget;

namespace korvex::ui {

// A warning box titled `title` over `parent`; headless, the text goes to standard error.
void warn(QWidget* parent, const QString& title, const std::string& text);

// An information box titled `title` over `parent`; headless, the text goes to standard error.
void inform(QWidget* parent, const QString& title, const std::string& text);

// An error box titled `title` without a parent window, for start-up failures that the program
// also reports on standard error; headless, nothing.
void showError(const QString& title, const std::string& text);

}  // namespace korvex::ui
