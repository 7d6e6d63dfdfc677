/*
 * Shows one glyph in a fixed square and asks for a repaint when its glyph, role or mirroring
 * really changes. The role is a pointer to a palette member, so the colour is looked up at each
 * paint.
 */
#include "pages/shared/kit_glyph_view.h"

#include <QPainter>

#include "pages/theme/color_manager.h"

namespace tovik {

KitGlyphView::KitGlyphView(KitGlyph glyph, int size, QColor AppPalette::*role, QWidget* parent)
    : QWidget(parent), glyph_(glyph), role_(role) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void KitGlyphView::setGlyph(KitGlyph glyph) {
  if (glyph == glyph_) return;
  glyph_ = glyph;
  update();
}

void KitGlyphView::setRole(QColor AppPalette::*role) {
  if (role == role_) return;
  role_ = role;
  update();
}

void KitGlyphView::setMirrored(bool mirrored) {
  if (mirrored == mirrored_) return;
  mirrored_ = mirrored;
  update();
}

void KitGlyphView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor color = ColorManager::instance().palette().*role_;
  // The fixed square makes width() the glyph's side both ways.
  painter.drawPixmap(0, 0, kitGlyph(glyph_, width(), color, devicePixelRatioF(), mirrored_));
}

}  // namespace tovik
