#include "pages/connect/routing/shared/routing_choice_row.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QStyle>
#include <algorithm>
#include <utility>

#include "pages/shared/controls/accessible_control.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/color_manager.h"

namespace tovik {

namespace {

constexpr double kChoiceRowDisabledOpacity = 0.48;
constexpr int kChoiceRowSide = 18;
constexpr int kChoiceRowTop = 8;
constexpr int kChoiceRowSpacing = 12;
constexpr int kChoiceRowGlyph = 20;
constexpr int kChoiceRowLineGap = 2;
constexpr QSize kChoiceRowBadge(34, 26);
constexpr qreal kChoiceRowBadgeRadius = 7;

QFont choiceRowTitleFont() { return AppTypography::font(AppTypography::routingRowTitle()); }
QFont choiceRowDetailFont() { return AppTypography::font(AppTypography::routingRowDescription()); }
QFont choiceRowBadgeFont() { return AppTypography::font(AppTypography::routingRowValue()); }

// The size of what leads the row: the badge, or else the icon.
QSize choiceRowLead(const RoutingChoiceRow::Options& options) {
  return options.badge ? kChoiceRowBadge : QSize(kChoiceRowGlyph, kChoiceRowGlyph);
}

// The room the texts have between what leads the row and the mark.
int choiceRowTextWidth(const RoutingChoiceRow::Options& options, int width) {
  return std::max(
      0, width - 2 * kChoiceRowSide - choiceRowLead(options).width() - kChoiceRowGlyph - 2 * kChoiceRowSpacing);
}

// The icon and the mark are drawn for every row in sight at every frame: each look (glyph, colour,
// state, pixel ratio) is drawn once and kept.
QPixmap choiceRowGlyph(KitGlyph glyph, QColor AppPalette::*role, QIcon::Mode mode, qreal ratio) {
  const QColor color = ColorManager::instance().palette().*role;
  const QString key = QStringLiteral("choice-row-glyph:%1:%2:%3:%4")
                          .arg(static_cast<int>(glyph))
                          .arg(color.rgba())
                          .arg(static_cast<int>(mode))
                          .arg(ratio);
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = kitThemeIcon(glyph, role).pixmap(QSize(kChoiceRowGlyph, kChoiceRowGlyph), ratio, mode);
    QPixmapCache::insert(key, pixmap);
  }
  return pixmap;
}

// The ring of an unchosen row.
QPixmap choiceRowRing(const QColor& color, qreal ratio) {
  const QString key = QStringLiteral("choice-row-ring:%1:%2").arg(color.rgba()).arg(ratio);
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = QPixmap(QSize(kChoiceRowGlyph, kChoiceRowGlyph) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(0, 0, kChoiceRowGlyph, kChoiceRowGlyph).adjusted(2, 2, -2, -2));
    painter.end();
    QPixmapCache::insert(key, pixmap);
  }
  return pixmap;
}

}  // namespace

RoutingChoiceRow::RoutingChoiceRow(Options options, QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  // One of the exclusive options of its card.
  setAccessibleControl(this, AccessibleControl::choice());
  setMinimumHeight(kMinimumHeight);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setOptions(std::move(options));
}

void RoutingChoiceRow::setOptions(Options options) {
  if (shown_ && options == options_) return;
  const bool first = !std::exchange(shown_, true);
  const Options before = std::exchange(options_, std::move(options));
  if (first || before.key != options_.key) setObjectName(options_.key);
  setChecked(options_.selected);
  if (first || before.enabled != options_.enabled) {
    setEnabled(options_.enabled);
    setCursor(options_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  if (before.title != options_.title || before.titleIsName != options_.titleIsName ||
      before.detail != options_.detail || before.badge.has_value() != options_.badge.has_value())
    measuredWidth_ = -1;
  if (first || before.title != options_.title) setAccessibleName(options_.title);
  if (first || before.detail != options_.detail) setAccessibleDescription(options_.detail);
  // A longer title (or less room beside a badge) may wrap onto another line: the row asks for its
  // new height only then.
  if (!first && (before.title != options_.title || before.badge.has_value() != options_.badge.has_value()) &&
      heightForWidth(width()) != height())
    updateGeometry();
  update();
}

int RoutingChoiceRow::titleHeight(const QFont& font, int textWidth) const {
  const QFontMetrics metrics(font);
  const QString shown = options_.titleIsName ? isolatedRun(options_.title) : options_.title;
  const QRect box = metrics.boundingRect(QRect(0, 0, std::max(1, textWidth), 1 << 20),
                                         int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), shown);
  return std::max(box.height(), metrics.height());
}

int RoutingChoiceRow::heightForWidth(int width) const {
  const int texts = titleHeight(choiceRowTitleFont(), choiceRowTextWidth(options_, width)) + kChoiceRowLineGap +
                    QFontMetrics(choiceRowDetailFont()).height();
  return std::max(kMinimumHeight, 2 * kChoiceRowTop + std::max(choiceRowLead(options_).height(), texts));
}

QSize RoutingChoiceRow::sizeHint() const { return QSize(320, heightForWidth(width() > 0 ? width() : 320)); }

void RoutingChoiceRow::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // A layout sizes a row by its height at the width it had: at a new width the title may take
  // another number of lines.
  if (event->size().width() != event->oldSize().width() && heightForWidth(width()) != height()) updateGeometry();
}

void RoutingChoiceRow::nextCheckState() {
  // A press asks the page for this choice; the row shows what the page chose (setOptions).
}

void RoutingChoiceRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void RoutingChoiceRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

void RoutingChoiceRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const AppPalette& palette = ColorManager::instance().palette();
  const Qt::LayoutDirection direction = layoutDirection();
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  if (!options_.enabled) painter.setOpacity(kChoiceRowDisabledOpacity);
  if (options_.selected) {
    painter.fillRect(rect(), palette.selectedRow);
  } else if (underMouse() && isEnabled()) {
    painter.fillRect(rect(), palette.hover);
  }
  // Laid out left to right, then turned over for a right-to-left window: the icon at the start,
  // the mark at the end.
  const QRect content = rect().marginsRemoved(QMargins(kChoiceRowSide, kChoiceRowTop, kChoiceRowSide, kChoiceRowTop));
  const auto placed = [&](const QRect& box) { return QStyle::visualRect(direction, rect(), box); };
  const int glyphTop = content.top() + (content.height() - kChoiceRowGlyph) / 2;
  const qreal ratio = devicePixelRatioF();
  const QSize lead = choiceRowLead(options_);
  if (options_.badge) {
    // The code in its framed square reads left to right in either direction.
    const QRect badge =
        placed(QRect(QPoint(content.left(), content.top() + (content.height() - lead.height()) / 2), lead));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.card);
    painter.drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), kChoiceRowBadgeRadius - 0.5,
                            kChoiceRowBadgeRadius - 0.5);
    painter.restore();
    painter.setFont(choiceRowBadgeFont());
    painter.setPen(palette.foreground);
    drawKitText(painter, badge, int(Qt::AlignCenter), *options_.badge, Qt::LeftToRight);
  } else {
    painter.drawPixmap(placed(QRect(content.left(), glyphTop, kChoiceRowGlyph, kChoiceRowGlyph)).topLeft(),
                       choiceRowGlyph(options_.icon, &AppPalette::iconForeground, mode, ratio));
  }
  const QRect mark =
      placed(QRect(content.left() + content.width() - kChoiceRowGlyph, glyphTop, kChoiceRowGlyph, kChoiceRowGlyph));
  painter.drawPixmap(mark.topLeft(), options_.selected
                                         ? choiceRowGlyph(KitGlyph::check, &AppPalette::primary, mode, ratio)
                                         : choiceRowRing(palette.borderStrong, ratio));

  const int textWidth = choiceRowTextWidth(options_, width());
  const int textLeft = content.left() + lead.width() + kChoiceRowSpacing;
  const QFont titleFont = choiceRowTitleFont();
  const QFont detailFont = choiceRowDetailFont();
  const QFontMetrics detailMetrics(detailFont);
  if (measuredWidth_ != width()) {
    // Measured again only when the texts or the width change: a frame draws every row in sight.
    measuredWidth_ = width();
    titleTall_ = titleHeight(titleFont, textWidth);
    shownDetail_ = detailMetrics.elidedText(options_.detail, Qt::ElideRight, textWidth);
  }
  const int titleTall = titleTall_;
  const int texts = titleTall + kChoiceRowLineGap + detailMetrics.height();
  const int top = content.top() + std::max(0, (content.height() - texts) / 2);
  painter.setFont(titleFont);
  painter.setPen(palette.foreground);
  drawKitText(painter, placed(QRect(textLeft, top, textWidth, titleTall)),
              int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
              options_.titleIsName ? isolatedRun(options_.title) : options_.title, direction);
  painter.setFont(detailFont);
  painter.setPen(palette.mutedForeground);
  // A left-to-right detail still starts at the window's start side.
  const Qt::LayoutDirection detailDirection = options_.detailLeftToRight ? Qt::LeftToRight : direction;
  const Qt::Alignment detailSide = QStyle::visualAlignment(direction, Qt::AlignLeft);
  drawKitText(painter, placed(QRect(textLeft, top + titleTall + kChoiceRowLineGap, textWidth, detailMetrics.height())),
              int(detailSide | Qt::AlignVCenter), shownDetail_, detailDirection);
}

}  // namespace tovik
