#include "pages/servers/usage/subscription_package_summary.h"

#include <QPainter>
#include <QStyle>

#include "pages/servers/rows/text_roles.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"
#include "pages/shared/kit_text.h"

namespace tovik {

SubscriptionPackageSummary::SubscriptionPackageSummary(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("subscription-package-summary"));
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setTextRoles(this, TextToken::serverGroupSummary, ColorRole::mutedForeground);
}

void SubscriptionPackageSummary::setUsage(const AppLocalizations& texts, const SubscriptionUserInfo& info,
                                          std::optional<std::int64_t> subscriptionId,
                                          const std::optional<QColor>& surface, bool filled, bool showUnlimited,
                                          const QDateTime& now) {
  content_ = packageSummary(texts, info, now, showUnlimited);
  setKitText(this, content_.text);
  setVisible(!content_.text.isEmpty());
  const AppPalette& p = ColorManager::instance().palette();
  // Unfilled, the text lies on the surface itself, and is judged there.
  const PackageAppearance appearance(ZoroAppearance::instance().forSource(subscriptionId), p, surface.value_or(p.card),
                                     filled);
  const bool onFill = appearance.fill().has_value();
  background_ = appearance.background();
  ink_ = content_.warning ? appearance.warning() : appearance.ink(p.mutedForeground);
  setColorRole(this, content_.warning ? ColorRole::restartingText : ColorRole::mutedForeground);
  QString sheet;
  // Without a brand the theme's roles stand (and follow a theme change).
  if (appearance.brand().active()) sheet += QStringLiteral("color: %1;").arg(ink_.name(QColor::HexArgb));
  if (onFill) {
    sheet += QStringLiteral("background-color: %1; border-radius: 4px; padding: 1px 6px;")
                 .arg(background_.name(QColor::HexArgb));
  }
  if (styleSheet() != sheet) setStyleSheet(sheet);
}

// Where the label puts its text: its contents less its margin, and off a frame on the side the
// text is aligned to, as the label itself does.
QRect SubscriptionPackageSummary::lineRect(Qt::Alignment& alignedTo) const {
  const int m = margin();
  QRect box = contentsRect().marginsRemoved(QMargins(m, m, m, m));
  alignedTo = QStyle::visualAlignment(text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, alignment());
  int offFrame = indent();
  if (offFrame < 0 && frameWidth() > 0) offFrame = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - m;
  if (offFrame > 0 && (alignedTo & Qt::AlignLeft)) box.setLeft(box.left() + offFrame);
  if (offFrame > 0 && (alignedTo & Qt::AlignRight)) box.setRight(box.right() - offFrame);
  return box;
}

QString SubscriptionPackageSummary::shownLine() const {
  if (wordWrap()) return text();
  Qt::Alignment alignedTo;
  return fontMetrics().elidedText(text(), Qt::ElideRight, lineRect(alignedTo).width());
}

void SubscriptionPackageSummary::paintEvent(QPaintEvent* event) {
  const QString line = shownLine();
  if (line == text()) {
    QLabel::paintEvent(event);
    return;
  }
  // As the label draws its text, with the shortened line.
  QPainter painter(this);
  drawFrame(&painter);
  Qt::Alignment alignedTo;
  const QRect box = lineRect(alignedTo);
  style()->drawItemText(&painter, box, int(alignedTo), palette(), isEnabled(), line, foregroundRole());
}

}  // namespace tovik
