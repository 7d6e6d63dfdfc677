#pragma once

// The "Subscription plan" panel of a subscription's details: the title, the summary line (what
// is left, when it ends), the facts in two columns once the panel is wide enough (one when
// narrow or with enlarged text), when the provider's record was retrieved and a note that the
// figures are not live. It lies on the card, or on the provider's info colour when the
// subscription's brand sets one; its texts are readable there.

#include <QDateTime>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "l10n/app_localizations.h"
#include "service/servers/subscription/subscription_user_info.h"

class QGridLayout;
class QLabel;

namespace tovik {

class SubscriptionPackageSummary;

// Two columns from 280 px (times the text scale) on; one below.
int packageFactColumns(int width, double textScale);

class SubscriptionPackageDetails : public QWidget {
  Q_OBJECT

 public:
  SubscriptionPackageDetails(const AppLocalizations& texts, const SubscriptionUserInfo& info,
                             std::optional<std::int64_t> subscriptionId, const QDateTime& now,
                             QWidget* parent = nullptr);

  // Draws another record (or the same one at another time, or after a change of brand).
  void setUsage(const AppLocalizations& texts, const SubscriptionUserInfo& info,
                std::optional<std::int64_t> subscriptionId, const QDateTime& now);

  QString summary() const;
  SubscriptionPackageSummary* summaryLine() const { return summary_; }
  int columns() const { return columns_; }
  // What the texts lie on: the provider's info colour over the card, else the card.
  QColor background() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void arrange(bool again = false);

  std::optional<QColor> fill_;
  QLabel* title_ = nullptr;
  SubscriptionPackageSummary* summary_ = nullptr;
  QGridLayout* grid_ = nullptr;
  std::vector<QWidget*> facts_;
  QLabel* retrieved_ = nullptr;
  QLabel* hint_ = nullptr;
  int columns_ = 0;
};

}  // namespace tovik
