#pragma once

// The compact layout's usage row of a subscription: a pill with the traffic and a gauge of the
// allowance used, the end date, then the caller's trailing controls, all on one row drawn on
// the provider's info colour (or the theme's panel colour). Warnings in the theme's warning
// colours, where they stay readable.

#include <QDateTime>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "l10n/app_localizations.h"
#include "pages/servers/usage/usage_inks.h"
#include "pages/servers/usage/usage_rules.h"

class QHBoxLayout;
class QLabel;

namespace tovik {

class CompactSubscriptionInfo : public QWidget {
  Q_OBJECT

 public:
  explicit CompactSubscriptionInfo(QWidget* parent = nullptr);

  // trailing: the row's own controls at its end (they stay the caller's widgets).
  void setUsage(const AppLocalizations& texts, const std::optional<SubscriptionUserInfo>& info,
                std::optional<std::int64_t> subscriptionId, const QColor& surface, const QDateTime& now);
  void setTrailing(const QList<QWidget*>& controls);
  const CompactUsageContent& content() const { return content_; }
  QColor rowBackground() const { return inks_.row; }
  const CompactUsageInks& inks() const { return inks_; }
  QLabel* trafficLabel() const { return traffic_; }
  QLabel* expiryLabel() const { return expiry_; }
  // The colour of a trailing control's icon for a brand role: readable at 3 on the row, which
  // is what the controls lie on.
  QColor controlInk(ZoroColorRole role, const QColor& fallback) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CompactUsageContent content_;
  CompactUsageInks inks_;
  ZoroColors brand_;
  QWidget* pillBox_ = nullptr;
  QLabel* traffic_ = nullptr;
  QLabel* expiry_ = nullptr;
  QWidget* spacer_ = nullptr;
  QHBoxLayout* trailing_ = nullptr;
};

}  // namespace tovik
