#pragma once

// The usage line under a subscription's header: used and allowance, "Unlimited", used up,
// expired, the end date, and a thin bar when the allowance and the use are known. It takes no
// space when the provider reported nothing to say.

#include <QWidget>
#include <optional>

#include "l10n/app_localizations.h"
#include "pages/servers/usage/usage_rules.h"

class QLabel;

namespace tovik {

class SubscriptionUsageMeter : public QWidget {
  Q_OBJECT

 public:
  explicit SubscriptionUsageMeter(QWidget* parent = nullptr);

  void setUsage(const AppLocalizations& texts, const std::optional<SubscriptionUserInfo>& info, const QDateTime& now);
  const UsageMeterContent& content() const { return content_; }
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UsageMeterContent content_;
  QLabel* line_ = nullptr;
  QWidget* bar_ = nullptr;
};

}  // namespace tovik
