/*
 * Draws a row of the order list and turns mouse and button input into moves. showItem() fills a
 * row with an item and its index and passes the index to the handle. The handle goes from press to
 * drag to release, and only a release after a started drag calls the page. The up and down buttons
 * ask the controller for a move of one place. The changed order comes back through showItem().
 */
#include "pages/servers/order/manual_order_row.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>

#include "pages/servers/order/manual_order_page.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kHandleWidth = 40;
constexpr int kHandleHeight = 48;
constexpr int kGlyph = 20;
constexpr int kMaxLines = 2;

// The first two lines of `text` at `width`, the second cut with an ellipsis when more follows.
QString twoLines(const QString& text, const QFont& font, int width) {
  // Without a width there is nothing to break lines against, so the text stays whole.
  if (width <= 0) return text;
  const QFontMetrics metrics(font);
  QTextLayout layout(text, font);
  layout.beginLayout();
  QStringList lines;
  while (lines.size() < kMaxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (lines.size() == kMaxLines - 1) {
      // The last line gets all the remaining text, not just what fits, so that elidedText can tell
      // that more follows and add the ellipsis.
      lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
    } else {
      // trimmed() drops the space left at the break: if two words fit, "alpha beta gamma delta"
      // gives "alpha beta" here and "gamma delta" next.
      lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
  }
  layout.endLayout();
  return lines.join(QLatin1Char('\n'));
}

QToolButton* moveButton(KitGlyph glyph, const QString& tip) {
  auto* button = new QToolButton;
  button->setIcon(kitThemeIcon(glyph, &AppPalette::iconForeground));
  button->setIconSize(QSize(18, 18));
  button->setAutoRaise(true);
  setKitToolTip(button, tip);
  button->setAccessibleName(tip);
  button->setFixedSize(40, 40);
  return button;
}

}  // namespace

ManualOrderHandle::ManualOrderHandle(ManualOrderPage* page, QWidget* parent) : QWidget(parent), page_(page) {
  setFixedSize(kHandleWidth, kHandleHeight);
  const QString tip = KitLocalizations::current().manualOrderDrag();
  setKitToolTip(this, tip);
  setAccessibleName(tip);
  setCursor(Qt::OpenHandCursor);
}

void ManualOrderHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor color = ColorManager::instance().palette().mutedForeground;
  if (!isEnabled()) color.setAlphaF(0.4);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  // Six dots in a 20-px square: two columns, three rows.
  const QPointF origin((width() - kGlyph) / 2.0, (height() - kGlyph) / 2.0);
  for (int column = 0; column < 2; ++column) {
    for (int row = 0; row < 3; ++row) {
      // Columns fall at x 7 and 13 and rows at y 4, 10 and 16, even about the middle of the
      // square. In the 40 by 48 handle the origin is (10, 14), so the first dot is at (17, 18).
      const QPointF centre = origin + QPointF(7 + column * 6, 4 + row * 6);
      painter.drawEllipse(centre, 1.6, 1.6);
    }
  }
}

void ManualOrderHandle::mousePressEvent(QMouseEvent* event) {
  // The handle only starts drags: its tooltip never opens from a press.
  QToolTip::hideText();
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  pressed_ = true;
  dragging_ = false;
  pressAt_ = event->position().toPoint();
  pressTime_.start();
  event->accept();
}

void ManualOrderHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  if (!dragging_) {
    // The distance is across plus down, so 6 and 4 count as 10; it keeps a shaky press from
    // starting a drag.
    const bool moved = (event->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance();
    const bool held = pressTime_.elapsed() >= QGuiApplication::styleHints()->mousePressAndHoldInterval();
    // No timer fires for the long press: the time is tested when the mouse moves, so a narrow page
    // needs both the hold and the distance.
    if (moved && (page_->dragsAtOnce() || held)) {
      dragging_ = true;
      setCursor(Qt::ClosedHandCursor);
    }
  }
  event->accept();
}

void ManualOrderHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) return;
  pressed_ = false;
  if (!dragging_) return;
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
  event->accept();
  // The flags are cleared before this call because the move redraws the rows and may give this
  // handle another index. The point is relative to the handle, so it is mapped to the page as
  // rowAt() expects.
  page_->dropped(index_, page_->rowAt(mapTo(page_, event->position().toPoint()).y()));
}

ManualOrderRow::ManualOrderRow(ManualOrderPage* page, QWidget* parent) : QWidget(parent) {
  const AppLocalizations& texts = KitLocalizations::current();
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  handle_ = new ManualOrderHandle(page);
  line->addWidget(handle_);
  label_ = new QLabel;
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  label_->setMinimumWidth(40);
  // Ignored lets the label shrink below its text's width, down to the minimum of 40.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setTextStyle(label_, TextToken::serverTitle);
  setColorRole(label_, ColorRole::foreground);
  line->addWidget(label_, 1);
  up_ = moveButton(KitGlyph::moveUp, texts.manualOrderMoveUp());
  down_ = moveButton(KitGlyph::moveDown, texts.manualOrderMoveDown());
  line->addWidget(up_);
  line->addWidget(down_);
  // The buttons move the item the row shows when they are pressed.
  connect(up_, &QToolButton::clicked, page, [this, page] { page->controller().reorder(index_, index_ - 1); });
  connect(down_, &QToolButton::clicked, page, [this, page] { page->controller().reorder(index_, index_ + 1); });
}

// Sets all that depends on the item, since the widget may have shown another one before. The names
// carry the id, not the index, so the page's render() can find an item's button after a move.
void ManualOrderRow::showItem(const ManualOrderItem& item, int index, int count, bool busy) {
  index_ = index;
  text_ = item.label;
  const QString id = QString::number(item.id);
  setObjectName(QStringLiteral("manual-order-row-") + id);
  handle_->setIndex(index);
  handle_->setEnabled(!busy);
  label_->setAccessibleName(item.label);
  elide();
  up_->setObjectName(QStringLiteral("move-up-") + id);
  // With three items, index 0 has no move up and index 2 no move down; a single item has neither.
  up_->setEnabled(!busy && index > 0);
  down_->setObjectName(QStringLiteral("move-down-") + id);
  down_->setEnabled(!busy && index < count - 1);
}

void ManualOrderRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // text_ keeps the full label, so a wider row can show more of it again.
  elide();
}

// The server's name is the user's: it sits at the row's start side in its own direction, next to
// the drag handle.
void ManualOrderRow::elide() { setKitValue(label_, twoLines(text_, label_->font(), label_->width())); }

}  // namespace tovik
