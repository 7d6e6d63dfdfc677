/*
 * Builds a menu row as a flat button with its own layout of icon, texts and trailing mark. The
 * glyphs are pixmaps drawn in palette colours, so they are drawn again when the style or the
 * direction changes. The minimum height is likewise set again after each style change, because the
 * style sheet would otherwise decide it.
 */
#include "pages/servers/menus/menu_row.h"

#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "pages/servers/rows/text_roles.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"

namespace tovik {

// The options are moved into the member first; the body reads options_, as the parameter has been
// emptied.
MenuRow::MenuRow(Options options, QWidget* parent) : QPushButton(parent), options_(std::move(options)) {
  setFlat(true);
  setVariant(this, ButtonVariant::ghost);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(options_.title);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(12, 8, 12, 8);
  line->setSpacing(12);
  icon_ = new QLabel;
  icon_->setObjectName(QStringLiteral("menu-row-icon"));
  icon_->setFixedSize(20, 20);
  line->addWidget(icon_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = newKitLabel(options_.title);
  title->setObjectName(QStringLiteral("menu-row-title"));
  // Plain text keeps a title that contains markup characters from being read as rich text.
  title->setTextFormat(Qt::PlainText);
  setTextRoles(title, TextToken::serverMenuTitle,
               options_.destructive ? ColorRole::destructive : ColorRole::foreground);
  texts->addWidget(title);
  if (options_.hint) {
    auto* hint = newKitLabel(*options_.hint);
    hint->setObjectName(QStringLiteral("menu-row-hint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    setTextRoles(hint, TextToken::serverMenuHint, ColorRole::mutedForeground);
    texts->addWidget(hint);
  }
  line->addLayout(texts, 1);
  trailing_ = new QLabel;
  trailing_->setObjectName(QStringLiteral("menu-row-trailing"));
  trailing_->setFixedSize(18, 18);
  trailing_->setVisible(options_.trailing != Trailing::none);
  line->addWidget(trailing_, 0, Qt::AlignVCenter);
  // Has to follow addLayout: the title and hint become children of the row only when their layout
  // joins it, and findChildren would miss them before. Mouse events then reach the button wherever
  // the row is pressed.
  for (QWidget* part : findChildren<QWidget*>()) part->setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  paintGlyphs();
}

// The content decides once it outgrows the floor: with a hint, lines needing 60 pixels give 68 and
// lines needing 90 give 90.
QSize MenuRow::sizeHint() const {
  const QSize content = layout()->sizeHint();
  return {content.width(), std::max(content.height(), options_.hint ? 68 : 52)};
}

// Draws at the device's pixel ratio to stay sharp on scaled screens. With Trailing::none no mark
// is drawn, and its label is hidden.
void MenuRow::paintGlyphs() {
  const AppPalette& p = ColorManager::instance().palette();
  const qreal ratio = devicePixelRatioF();
  icon_->setPixmap(kitGlyph(options_.icon, 20, options_.destructive ? p.destructive : p.primary, ratio));
  // The chevron takes the title's colour; the check mark the accent.
  const QColor title = options_.destructive ? p.destructive : p.foreground;
  if (options_.trailing == Trailing::chevron) {
    trailing_->setPixmap(kitGlyph(KitGlyph::chevron, 18, title, ratio, layoutDirection() == Qt::RightToLeft));
  } else if (options_.trailing == Trailing::check) {
    trailing_->setPixmap(kitGlyph(KitGlyph::check, 18, p.primary, ratio));
  }
}

void MenuRow::changeEvent(QEvent* event) {
  // A theme or direction change draws the glyphs again.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutDirectionChange) paintGlyphs();
  // The base class handles the change first, so the row's minimum below is the last one written.
  QPushButton::changeEvent(event);
  // The style sheet sets every button's minimum height; the row keeps its own.
  if (event->type() == QEvent::StyleChange) setMinimumHeight(options_.hint ? 68 : 52);
}

// Polishing can apply the style sheet's height too, so the minimum is set again after the base
// class has handled the event.
bool MenuRow::event(QEvent* event) {
  const bool handled = QPushButton::event(event);
  if (event->type() == QEvent::Polish) setMinimumHeight(options_.hint ? 68 : 52);
  return handled;
}

void MenuRow::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (!options_.bottomBorder) return;
  QPainter painter(this);
  painter.setPen(QPen(ColorManager::instance().palette().border, 1));
  // Half a pixel up centres the 1-pixel pen on the last row: at height 52 the line at 51.5 covers
  // 51 to 52 and is not cut off.
  painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

}  // namespace tovik
