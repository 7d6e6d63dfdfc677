#pragma once

// Colours as the window draws them, for contrast checks on real widgets: what a text or an icon
// lies on is read from a picture of the window, the text's colour from its palette after the
// style sheet polished it, and an icon's colour from its own drawing.
//
//   const QImage picture = window.grab().toImage();
//   EXPECT_GE(drawnContrast(textInk(label), drawnBackground(window, label, picture)), 4.5);

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "pages/theme/color_contrast.h"

namespace tovik::test {

// The colour most pixels of `area` show: what the area's text or icon lies on.
inline QColor dominantColour(const QImage& picture, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect inside = area.intersected(picture.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[picture.pixel(x, y) | 0xFF000000u];
  }
  QRgb best = 0xFF000000u;
  int most = -1;
  for (const auto& [colour, count] : counts) {
    if (count > most) {
      best = colour;
      most = count;
    }
  }
  return QColor::fromRgb(best);
}

// What `child` lies on in the picture of `top` (taken with top.grab()).
inline QColor drawnBackground(const QWidget& top, const QWidget* child, const QImage& picture) {
  const qreal ratio = picture.devicePixelRatio();
  const QRect area(child->mapTo(&top, QPoint(0, 0)) * ratio, child->size() * ratio);
  return dominantColour(picture, area);
}

// The colour a widget's text is drawn in.
inline QColor textInk(QWidget* widget) {
  widget->ensurePolished();
  return widget->palette().color(widget->foregroundRole());
}

// The colour a glyph is drawn in: its most opaque pixel's, at full opacity.
inline QColor glyphInk(const QImage& glyph) {
  const QImage plain = glyph.convertToFormat(QImage::Format_ARGB32);
  QColor best;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      const QColor c = plain.pixelColor(x, y);
      if (!best.isValid() || c.alpha() > best.alpha()) best = c;
    }
  }
  if (best.isValid()) best.setAlpha(255);
  return best;
}
// An icon as its control draws it (large, so that its strokes are solid).
inline QColor iconInk(const QIcon& icon) { return glyphInk(icon.pixmap(64, 64).toImage()); }
inline QColor pixmapInk(const QLabel* label) { return glyphInk(label->pixmap().toImage()); }

// The largest difference of one channel: glyph pixels that are not fully covered come back
// from premultiplied alpha a step or two off their colour.
inline int colourDistance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The contrast of `ink` drawn on `background`.
inline double drawnContrast(const QColor& ink, const QColor& background) {
  return contrastRatio(relativeLuminance(composeOver(ink, background)), relativeLuminance(background));
}

// The texts under `root` (labels and buttons shown with a text) that read below `minimum` on
// what the picture of `top` shows under them, each with its contrast.
inline QStringList unreadableTexts(const QWidget& top, QWidget* root, const QImage& picture, double minimum = 4.5) {
  QStringList found;
  const auto check = [&](QWidget* widget, const QString& text) {
    if (!widget->isVisibleTo(&top) || text.trimmed().isEmpty()) return;
    const double contrast = drawnContrast(textInk(widget), drawnBackground(top, widget, picture));
    if (contrast < minimum) found << QStringLiteral("\"%1\" %2:1").arg(text).arg(contrast, 0, 'f', 2);
  };
  for (QLabel* label : root->findChildren<QLabel*>()) check(label, label->text());
  for (QPushButton* button : root->findChildren<QPushButton*>()) check(button, button->text());
  return found;
}

}  // namespace tovik::test
