#pragma once

// The glyph a label shows, made again only when it differs from the one it shows: the browser's
// group rows and "Use" buttons are shown again with every change of the servers holder (a click
// on a server changes it three or four times), and drawing each glyph's picture again and
// setting it, which redraws its label, took a good part of each of those turns.

#include <QColor>
#include <optional>

#include "pages/shared/kit_icons.h"

class QLabel;

namespace tovik {

class ShownGlyph {
 public:
  // Shows the glyph in `label` (always the same label) unless it shows it already.
  void show(QLabel* label, KitGlyph glyph, int size, const QColor& color, qreal ratio, bool mirrored = false);

 private:
  struct Key {
    KitGlyph glyph;
    int size = 0;
    QColor color;
    qreal ratio = 1;
    bool mirrored = false;
    bool operator==(const Key&) const = default;
  };
  std::optional<Key> shown_;
};

}  // namespace tovik
