/*
 * Paints a ring from one stored flag: changing the flag schedules a repaint, and each paint reads
 * the palette afresh, so no colour is kept here.
 */
#include "pages/shared/controls/radio_mark.h"

#include <QPainter>

#include "pages/theme/color_manager.h"

namespace tovik {

RadioMark::RadioMark(bool selected, QWidget* parent) : QWidget(parent), selected_(selected) {
  setObjectName(QStringLiteral("radio-mark"));
  setFixedSize(kSize, kSize);
  // The row around it takes the press; the mark only shows the state.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RadioMark::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void RadioMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppPalette& palette = ColorManager::instance().palette();
  // Inset by 1 px because the 1.5-px pen straddles the path and reaches 0.75 px outside it: the
  // 20-px mark gets an 18-px ring, uncut at the edges.
  const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.setPen(QPen(selected_ ? palette.primary : palette.borderStrong, 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(ring);
  if (!selected_) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.primary);
  painter.drawEllipse(ring.center(), 5, 5);
}

}  // namespace tovik
