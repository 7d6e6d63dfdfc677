#pragma once

// A glyph of the kit shown on its own (beside a title, in a note): painted in a role of the
// theme in force each time it is drawn, so it follows a change of theme, and letting clicks
// through to what lies under it.

#include <QWidget>

#include "pages/shared/kit_icons.h"

namespace tovik {

class KitGlyphView : public QWidget {
  Q_OBJECT

 public:
  KitGlyphView(KitGlyph glyph, int size, QColor AppPalette::*role, QWidget* parent = nullptr);

  KitGlyph glyph() const { return glyph_; }
  void setGlyph(KitGlyph glyph);
  void setRole(QColor AppPalette::*role);
  // Drawn turned over left to right (a chevron pointing the way a right-to-left row reads).
  void setMirrored(bool mirrored);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KitGlyph glyph_;
  QColor AppPalette::*role_;
  bool mirrored_ = false;
};

}  // namespace tovik
