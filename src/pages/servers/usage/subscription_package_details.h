#pragma once

// The "Subscription plan" panel of a subscription's details: the title, the summary line (what
// is left, when it ends), the facts in two columns once the panel is wide enough (one when
// narrow or with enlarged text), when the provider's record was retrieved and a note that the
// figures are not live. Texts take the provider's inks when the subscription's brand is active.

#include <QDateTime>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "l10n/app_localizations.h"
#include "service/servers/subscription/subscription_user_info.h"

class QGridLayout;
class QLabel;

namespace tovik {

// Two columns from 280 px (times the text scale) on; one below.
int packageFactColumns(int width, double textScale);

class SubscriptionPackageDetails : public QWidget {
  Q_OBJECT

 public:
  SubscriptionPackageDetails(const AppLocalizations& texts, const SubscriptionUserInfo& info,
                             std::optional<std::int64_t> subscriptionId, const QDateTime& now,
                             QWidget* parent = nullptr);

  QString summary() const;
  int columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void arrange();

  std::optional<QColor> fill_;
  QLabel* summary_ = nullptr;
  QGridLayout* grid_ = nullptr;
  std::vector<QWidget*> facts_;
  int columns_ = 0;
};

}  // namespace tovik
