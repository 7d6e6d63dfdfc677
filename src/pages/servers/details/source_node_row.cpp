#include "pages/servers/details/source_node_row.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "pages/shared/controls/accessible_control.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_layout_rules.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/wrapped_text.h"

namespace tovik {

namespace {

constexpr int kInset = 12;    // around the row's parts and between them
constexpr int kIcon = 20;     // the server's icon
constexpr int kChevron = 18;  // the chevron of a row that opens something
constexpr int kLineGap = 4;   // between the name and the protocol
// The text column's start: after the inset, the icon and the gap.
constexpr int kTextStart = kInset + kIcon + kInset;
// What the parts and gaps around the text column take of the row's width.
constexpr int kAroundText = kTextStart + kInset + kChevron + kInset;

// The flags a wrapped label lays its text out with, in its own direction.
int textFlags(Qt::LayoutDirection direction) {
  return Qt::AlignTop | Qt::TextWordWrap |
         (direction == Qt::RightToLeft ? Qt::AlignRight | Qt::TextForceRightToLeft
                                       : Qt::AlignLeft | Qt::TextForceLeftToRight);
}

// The server's name as the row shows it: one run in its own direction, so that a name such as
// "VPN!" keeps its mark at its end in a right-to-left window.
QString shownName(const QString& name, Qt::LayoutDirection direction) {
  return directedText(isolatedRun(name), direction);
}

// The height of `shown` wrapped at `width`, as a wrapped label measures it (an empty text takes
// no room).
QRect measured(const QFont& font, int width, const QString& shown, Qt::LayoutDirection direction) {
  if (shown.isEmpty()) return {};
  return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), textFlags(direction), shown);
}

// Draws `shown` into `box` as a wrapped label in `direction` does.
void paintText(QPainter& painter, const QRect& box, const QString& shown, Qt::LayoutDirection direction) {
  if (shown.isEmpty()) return;
  const int flags = textFlags(direction);
  if (drawsWrappedRightToLeft(flags)) {
    drawWrappedRightToLeft(painter, box, flags, shown);
    return;
  }
  const Qt::LayoutDirection before = painter.layoutDirection();
  painter.setLayoutDirection(direction);
  painter.drawText(box, flags, shown);
  painter.setLayoutDirection(before);
}

// A token's font at the look's text size: the style sheet gives every widget the row value's
// token at that size, so the widget's own font tells it.
QFont tokenFont(const TextStyle& style, const QFont& own) {
  const int base = AppTypography::rowValue().size;
  const double scale = own.pixelSize() > 0 ? double(own.pixelSize()) / base : 1.0;
  TextStyle scaled = style;
  scaled.size = std::max(1, int(std::lround(style.size * scale)));
  return AppTypography::font(scaled);
}

}  // namespace

SourceNodeRow::SourceNodeRow(std::function<void(std::int64_t)> open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)) {
  setObjectName(QStringLiteral("server-source-node"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setCursor(Qt::PointingHandCursor);
  // One button for a screen reader; its press is the row's tap.
  setAccessibleControl(this, AccessibleControl::button([this] { tap(); }));
}

void SourceNodeRow::setFacts(Facts facts) {
  if (shown_ && facts == facts_) return;
  const bool newTexts = !shown_ || facts.name != facts_.name || facts.protocol != facts_.protocol;
  shown_ = true;
  // Only a row the list has placed has a width to measure at: a new row's is a made-up one
  // (100 px, a text column of a few pixels where every word is a line of its own), and the list
  // measures a row it places at its own width anyway.
  const bool placed = testAttribute(Qt::WA_Resized) && width() > 0;
  const int heightBefore = newTexts && placed ? heightForWidth(width()) : 0;
  facts_ = std::move(facts);
  if (newTexts) {
    measured_.reset();
    if (accessibleName() != facts_.name) setAccessibleName(facts_.name);
    if (accessibleDescription() != facts_.protocol) setAccessibleDescription(facts_.protocol);
    // A list that shows the row measures it again only when it asks for another height.
    if (placed && heightForWidth(width()) != heightBefore) updateGeometry();
  }
  update();
}

void SourceNodeRow::tap() {
  if (open_) open_(facts_.id);
}

int SourceNodeRow::textWidth(int width) const { return std::max(1, width - kAroundText); }

SourceNodeRow::Texts SourceNodeRow::textsFor(int width) const {
  if (measured_ && measured_->first == width) return measured_->second;
  ensurePolished();
  if (!fonts_)
    fonts_.emplace(tokenFont(AppTypography::rowTitle(), font()), tokenFont(AppTypography::supporting(), font()));
  const Qt::LayoutDirection direction = layoutDirection();
  const int column = textWidth(width);
  Texts texts;
  texts.name = measured(fonts_->first, column, shownName(facts_.name, direction), direction);
  texts.protocol = measured(fonts_->second, column, directedText(facts_.protocol, direction), direction);
  const bool both = !texts.name.isEmpty() && !texts.protocol.isEmpty();
  texts.height = texts.name.height() + (both ? kLineGap : 0) + texts.protocol.height();
  measured_.emplace(width, texts);
  return texts;
}

namespace {

// A row's height for texts `textHeight` tall: the texts or the icons, with the insets around
// them, and at least a tappable settings row's height.
int rowHeight(int textHeight, double windowWidth) {
  const int content = std::max({textHeight, kIcon, kChevron}) + 2 * kInset;
  return std::max(content, int(settingRowMinHeight(std::nullopt, windowWidth, true)));
}

}  // namespace

int SourceNodeRow::oneLineHeight(const QFont& own, double windowWidth) {
  const int name = QFontMetrics(tokenFont(AppTypography::rowTitle(), own)).height();
  const int protocol = QFontMetrics(tokenFont(AppTypography::supporting(), own)).height();
  return rowHeight(name + kLineGap + protocol, windowWidth);
}

int SourceNodeRow::heightForWidth(int width) const {
  const QWidget* top = window();
  return rowHeight(textsFor(width).height, top ? top->width() : width);
}

QSize SourceNodeRow::sizeHint() const {
  ensurePolished();
  if (!fonts_) textsFor(width() > 0 ? width() : 320);
  const int wide = QFontMetrics(fonts_->first).horizontalAdvance(facts_.name) + kAroundText;
  return {wide, heightForWidth(width() > 0 ? width() : wide)};
}

QSize SourceNodeRow::minimumSizeHint() const { return {kAroundText, kIcon + 2 * kInset}; }

void SourceNodeRow::forgetLook() {
  measured_.reset();
  fonts_.reset();
}

void SourceNodeRow::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
      forgetLook();
      updateGeometry();
      update();
      break;
    default: break;
  }
  QWidget::changeEvent(event);
}

void SourceNodeRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const AppPalette& palette = ColorManager::instance().palette();
  const Qt::LayoutDirection direction = layoutDirection();
  const bool rightToLeft = direction == Qt::RightToLeft;
  const qreal ratio = devicePixelRatioF();
  const auto picture = [ratio](std::optional<Picture>& kept, KitGlyph glyph, int size, const QColor& color,
                               bool mirrored) -> const QPixmap& {
    if (!kept || kept->glyph != glyph || kept->color != color.rgba() || kept->ratio != ratio ||
        kept->mirrored != mirrored) {
      kept = Picture{kitGlyph(glyph, size, color, ratio, mirrored), glyph, color.rgba(), ratio, mirrored};
    }
    return kept->pixmap;
  };
  // Laid out left to right, then mirrored as a layout mirrors its parts in a right-to-left row.
  const auto placed = [&](const QRect& box) { return QStyle::visualRect(direction, rect(), box); };
  painter.drawPixmap(placed(QRect(kInset, (height() - kIcon) / 2, kIcon, kIcon)),
                     picture(icon_, glyph(), kIcon, palette.iconForeground, false));
  // The chevron points in the reading direction.
  painter.drawPixmap(placed(QRect(width() - kInset - kChevron, (height() - kChevron) / 2, kChevron, kChevron)),
                     picture(chevron_, KitGlyph::chevron, kChevron, palette.mutedForeground, rightToLeft));

  const Texts texts = textsFor(width());
  const int column = textWidth(width());
  // The texts stand together in the middle of a row taller than they are.
  int top = std::max(kInset, (height() - texts.height) / 2);
  if (!texts.name.isEmpty()) {
    painter.setFont(fonts_->first);
    painter.setPen(palette.foreground);
    paintText(painter, placed(QRect(kTextStart, top, column, texts.name.height())), shownName(facts_.name, direction),
              direction);
    top += texts.name.height() + kLineGap;
  }
  if (!texts.protocol.isEmpty()) {
    painter.setFont(fonts_->second);
    painter.setPen(palette.mutedForeground);
    paintText(painter, placed(QRect(kTextStart, top, column, texts.protocol.height())),
              directedText(facts_.protocol, direction), direction);
  }
}

void SourceNodeRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    tap();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace tovik
