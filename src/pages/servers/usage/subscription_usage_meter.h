#pragma once

// The usage line under a subscription's header: used and allowance, "Unlimited", used up,
// expired, the end date, and a thin bar when the allowance and the use are known. It takes no
// space when the provider reported nothing to say. It lies on the surface it is given (a
// provider's header colour, say) and on the provider's info colour when one is set, and its
// line stays readable on both.

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "l10n/app_localizations.h"
#include "pages/servers/usage/usage_inks.h"
#include "pages/servers/usage/usage_rules.h"

class QLabel;

namespace tovik {

class SubscriptionUsageMeter : public QWidget {
  Q_OBJECT

 public:
  explicit SubscriptionUsageMeter(QWidget* parent = nullptr);

  // surface: what the meter is drawn on; subscriptionId: whose brand colours count.
  void setUsage(const AppLocalizations& texts, const std::optional<SubscriptionUserInfo>& info,
                std::optional<std::int64_t> subscriptionId, const QColor& surface, const QDateTime& now);
  const UsageMeterContent& content() const { return content_; }
  const UsageMeterInks& inks() const { return inks_; }
  QString text() const;
  QLabel* line() const { return line_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UsageMeterContent content_;
  UsageMeterInks inks_;
  QLabel* line_ = nullptr;
  QWidget* bar_ = nullptr;
};

}  // namespace tovik
