#include "pages/servers/usage/subscription_package_summary.h"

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

}  // namespace tovik
