/*
 * Builds the bottom status bar from an icon button, two labels, an owner-drawn percentage bar and
 * a Qt busy bar. layoutFor places them for the client size; setStatus elides to the label's width
 * at call time, so it needs the layout done first. The right half stacks three widgets in one
 * place, and updateProgress shows exactly one of them for each view and skips views equal to the
 * last one.
 */
#include "internal/ui/status/status_bar.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>

#include "internal/graphics/fonts.h"
#include "internal/ui/common/widget_geometry.h"
#include "internal/ui/toolbar/icon_button.h"

namespace korvex::ui {

// The owner-drawn progress bar: a frame, the filled part in the highlight colour and the
// percentage centred over both, in the text colour over the empty part and the highlighted
// text colour over the filled part.
class StatusBar::progressBar : public QWidget {
 public:
  explicit progressBar(QWidget* parent) : QWidget(parent) { setObjectName("statusProgress"); }
  void setPercent(int percent) {
    percent_ = percent;
    setAccessibleName(QString::number(percent) + "%");
    update();
  }
  int percent() const { return percent_; }

 protected:
  // The text is drawn twice, in the text colour over the whole inner rect and then in the
  // highlighted-text colour clipped to the filled part, so each glyph takes the colour of the part
  // under it.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QPalette& pal = palette();
    QRect r = rect();
    p.setPen(pal.color(QPalette::Dark));
    p.setBrush(Qt::NoBrush);
    // With a one-pixel pen the outline of a w x h rect covers w+1 x h+1 pixels, so it is shrunk by
    // one to stay inside the widget.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
    p.fillRect(r, pal.color(QPalette::Base));
    QRect filled = r;
    // Integer arithmetic truncates: an inner width of 98 at 50 % fills 49 pixels.
    filled.setWidth(r.width() * percent_ / 100);
    p.fillRect(filled, pal.color(QPalette::Highlight));
    const QString text = QString::number(percent_) + "%";
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(r, Qt::AlignCenter, text);
    p.setClipRect(filled);
    p.setPen(pal.color(QPalette::HighlightedText));
    p.drawText(r, Qt::AlignCenter, text);
  }

 private:
  int percent_ = 0;
};

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
  setObjectName("statusBar");
  icon = new IconButton(ToolbarIcon::Status, "Disconnected", "Connection status", this);
  icon->setObjectName("statusIcon");
  icon->setFocusPolicy(Qt::NoFocus);
  status = new QLabel(this);
  status->setObjectName("status");
  status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  right = new QLabel(this);
  right->setObjectName("statusRight");
  right->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  progress_ = new progressBar(this);
  progress_->hide();
  marquee_ = new QProgressBar(this);
  marquee_->setObjectName("statusMarquee");
  marquee_->setTextVisible(false);
  // A 0..1 range is a determinate bar, so nothing animates while it is hidden.
  marquee_->setRange(0, 1);
  marquee_->hide();
}

// The bar is 25 units high at the bottom; the status label takes the left 60 % after the 30-unit
// icon column, and the right part starts 6 units past it and stops 6 before the edge. For width
// 1000: status {30, 0, 570, 25}, right {606, 0, 388, 25}. std::max keeps widths from going
// negative.
void StatusBar::layoutFor(double width, double height, double scale) {
  placeWidget(this, {0, height - 25, width, 25}, scale);
  const QFont font = graphics::UIFont(13 * scale, this);
  placeWidget(icon, {2, 0, 26, 25}, scale, font);
  icon->setScale(scale);
  placeWidget(status, {30, 0, std::max(0.0, 0.6 * width - 30), 25}, scale, font);
  const UnitRect r{0.6 * width + 6, 0, std::max(0.0, width - 0.6 * width - 12), 25};
  placeWidget(right, r, scale, font);
  placeWidget(progress_, {r.x, 3, r.w, 19}, scale, font);
  placeWidget(marquee_, {r.x, 3, r.w, 19}, scale, font);
}

void StatusBar::setStatus(const std::string& text) {
  const QString s = QString::fromStdString(text);
  // A long line ends in an ellipsis rather than pushing the bar wider.
  status->setText(status->fontMetrics().elidedText(s, Qt::ElideRight, status->width()));
  // The tooltip and accessible name keep the full text that the label may cut.
  status->setToolTip(s);
  status->setAccessibleName(s);
}

void StatusBar::setConnection(ConnectionState state) {
  const ConnectionHints hints = connectionHints(state);
  const QString text = QString::fromUtf8(hints.status.data(), static_cast<qsizetype>(hints.status.size()));
  icon->setText(text);
  icon->setAccessibleName(text);
  icon->setToolTip(text);
  icon->setLook({.connected = state == ConnectionState::Connected});
}

void StatusBar::updateProgress(const StatusProgressView& view) {
  // shownOnce_ makes the first call apply even when the view equals the default shown_.
  if (shownOnce_ && view == shown_) return;
  shownOnce_ = true;
  shown_ = view;
  switch (progressDisplay(view)) {
    case ProgressDisplay::Bar:
      right->hide();
      marquee_->setRange(0, 1);
      marquee_->hide();
      progress_->show();
      progress_->setPercent(view.value.percent());
      break;
    case ProgressDisplay::Marquee:
      right->hide();
      progress_->hide();
      marquee_->setRange(0, 0);  // busy: Qt animates an indeterminate bar
      marquee_->show();
      break;
    case ProgressDisplay::Text:
      // Going back to a 0..1 range stops the animation that the busy state started.
      marquee_->setRange(0, 1);
      marquee_->hide();
      progress_->hide();
      right->setText(QString::fromStdString(view.text));
      right->show();
      break;
  }
}

}  // namespace korvex::ui
