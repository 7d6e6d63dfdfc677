#include "pages/connect/routing/exit_picker/exit_choice_row.h"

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

constexpr double kExitRowDisabledOpacity = 0.48;
constexpr int kExitRowSide = 18;
constexpr int kExitRowTop = 8;
constexpr int kExitRowSpacing = 12;
constexpr int kExitRowGlyph = 20;
constexpr int kExitRowLineGap = 2;

QFont exitRowTitleFont() { return AppTypography::font(AppTypography::routingRowTitle()); }
QFont exitRowDetailFont() { return AppTypography::font(AppTypography::routingRowDescription()); }

// The room the texts have between the icon and the mark.
int exitRowTextWidth(int width) {
  return std::max(0, width - 2 * kExitRowSide - 2 * kExitRowGlyph - 2 * kExitRowSpacing);
}

// The icon and the mark are drawn for every row in sight at every frame: each look (glyph, colour,
// state, pixel ratio) is drawn once and kept.
QPixmap exitRowGlyph(KitGlyph glyph, QColor AppPalette::*role, QIcon::Mode mode, qreal ratio) {
  const QColor color = ColorManager::instance().palette().*role;
  const QString key = QStringLiteral("exit-row-glyph:%1:%2:%3:%4")
                          .arg(static_cast<int>(glyph))
                          .arg(color.rgba())
                          .arg(static_cast<int>(mode))
                          .arg(ratio);
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = kitThemeIcon(glyph, role).pixmap(QSize(kExitRowGlyph, kExitRowGlyph), ratio, mode);
    QPixmapCache::insert(key, pixmap);
  }
  return pixmap;
}

// The ring of an unchosen row.
QPixmap exitRowRing(const QColor& color, qreal ratio) {
  const QString key = QStringLiteral("exit-row-ring:%1:%2").arg(color.rgba()).arg(ratio);
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = QPixmap(QSize(kExitRowGlyph, kExitRowGlyph) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(0, 0, kExitRowGlyph, kExitRowGlyph).adjusted(2, 2, -2, -2));
    painter.end();
    QPixmapCache::insert(key, pixmap);
  }
  return pixmap;
}

}  // namespace

ExitChoiceRow::ExitChoiceRow(Options options, QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  // One of the exclusive options of its card.
  setAccessibleControl(this, AccessibleControl::choice());
  setMinimumHeight(kMinimumHeight);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setOptions(std::move(options));
}

void ExitChoiceRow::setOptions(Options options) {
  if (shown_ && options == options_) return;
  const bool first = !std::exchange(shown_, true);
  const Options before = std::exchange(options_, std::move(options));
  if (first || before.key != options_.key) setObjectName(options_.key);
  setChecked(options_.selected);
  if (first || before.enabled != options_.enabled) {
    setEnabled(options_.enabled);
    setCursor(options_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  if (before.title != options_.title || before.titleIsName != options_.titleIsName || before.detail != options_.detail)
    measuredWidth_ = -1;
  if (first || before.title != options_.title) setAccessibleName(options_.title);
  if (first || before.detail != options_.detail) setAccessibleDescription(options_.detail);
  // A longer title may wrap onto another line: the row asks for its new height only then.
  if (!first && before.title != options_.title && heightForWidth(width()) != height()) updateGeometry();
  update();
}

int ExitChoiceRow::titleHeight(const QFont& font, int textWidth) const {
  const QFontMetrics metrics(font);
  const QString shown = options_.titleIsName ? isolatedRun(options_.title) : options_.title;
  const QRect box = metrics.boundingRect(QRect(0, 0, std::max(1, textWidth), 1 << 20),
                                         int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), shown);
  return std::max(box.height(), metrics.height());
}

int ExitChoiceRow::heightForWidth(int width) const {
  const int texts = titleHeight(exitRowTitleFont(), exitRowTextWidth(width)) + kExitRowLineGap +
                    QFontMetrics(exitRowDetailFont()).height();
  return std::max(kMinimumHeight, 2 * kExitRowTop + std::max(kExitRowGlyph, texts));
}

QSize ExitChoiceRow::sizeHint() const { return QSize(320, heightForWidth(width() > 0 ? width() : 320)); }

void ExitChoiceRow::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // A layout sizes a row by its height at the width it had: at a new width the title may take
  // another number of lines.
  if (event->size().width() != event->oldSize().width() && heightForWidth(width()) != height()) updateGeometry();
}

void ExitChoiceRow::nextCheckState() {
  // A press asks the page for this choice; the row shows what the page chose (setOptions).
}

void ExitChoiceRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void ExitChoiceRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

void ExitChoiceRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const AppPalette& palette = ColorManager::instance().palette();
  const Qt::LayoutDirection direction = layoutDirection();
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  if (!options_.enabled) painter.setOpacity(kExitRowDisabledOpacity);
  if (options_.selected) {
    painter.fillRect(rect(), palette.selectedRow);
  } else if (underMouse() && isEnabled()) {
    painter.fillRect(rect(), palette.hover);
  }
  // Laid out left to right, then turned over for a right-to-left window: the icon at the start,
  // the mark at the end.
  const QRect content = rect().marginsRemoved(QMargins(kExitRowSide, kExitRowTop, kExitRowSide, kExitRowTop));
  const auto placed = [&](const QRect& box) { return QStyle::visualRect(direction, rect(), box); };
  const int glyphTop = content.top() + (content.height() - kExitRowGlyph) / 2;
  const qreal ratio = devicePixelRatioF();
  painter.drawPixmap(placed(QRect(content.left(), glyphTop, kExitRowGlyph, kExitRowGlyph)).topLeft(),
                     exitRowGlyph(options_.icon, &AppPalette::iconForeground, mode, ratio));
  const QRect mark =
      placed(QRect(content.left() + content.width() - kExitRowGlyph, glyphTop, kExitRowGlyph, kExitRowGlyph));
  painter.drawPixmap(mark.topLeft(), options_.selected
                                         ? exitRowGlyph(KitGlyph::check, &AppPalette::primary, mode, ratio)
                                         : exitRowRing(palette.borderStrong, ratio));

  const int textWidth = exitRowTextWidth(width());
  const int textLeft = content.left() + kExitRowGlyph + kExitRowSpacing;
  const QFont titleFont = exitRowTitleFont();
  const QFont detailFont = exitRowDetailFont();
  const QFontMetrics detailMetrics(detailFont);
  if (measuredWidth_ != width()) {
    // Measured again only when the texts or the width change: a frame draws every row in sight.
    measuredWidth_ = width();
    titleTall_ = titleHeight(titleFont, textWidth);
    shownDetail_ = detailMetrics.elidedText(options_.detail, Qt::ElideRight, textWidth);
  }
  const int titleTall = titleTall_;
  const int texts = titleTall + kExitRowLineGap + detailMetrics.height();
  const int top = content.top() + std::max(0, (content.height() - texts) / 2);
  painter.setFont(titleFont);
  painter.setPen(palette.foreground);
  drawKitText(painter, placed(QRect(textLeft, top, textWidth, titleTall)),
              int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
              options_.titleIsName ? isolatedRun(options_.title) : options_.title, direction);
  painter.setFont(detailFont);
  painter.setPen(palette.mutedForeground);
  drawKitText(painter, placed(QRect(textLeft, top + titleTall + kExitRowLineGap, textWidth, detailMetrics.height())),
              int(Qt::AlignLeft | Qt::AlignVCenter), shownDetail_, direction);
}

}  // namespace tovik
