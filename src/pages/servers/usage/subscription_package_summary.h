#pragma once

// One short line of a subscription's plan: what is left and when it ends ("43.0 GiB remaining ·
// Expires in 4 days"). Filled, it lies on the provider's info colour when one is set; its text
// is readable on what it lies on, the warning colour included.

#include <QColor>
#include <QDateTime>
#include <QLabel>
#include <cstdint>
#include <optional>

#include "l10n/app_localizations.h"
#include "pages/servers/usage/usage_inks.h"
#include "pages/servers/usage/usage_rules.h"

namespace tovik {

class SubscriptionPackageSummary : public QLabel {
  Q_OBJECT

 public:
  explicit SubscriptionPackageSummary(QWidget* parent = nullptr);

  // surface: what the line is drawn on (none: the card); filled: on the provider's info colour
  // when it sets one; showUnlimited: say so for an unlimited allowance.
  void setUsage(const AppLocalizations& texts, const SubscriptionUserInfo& info,
                std::optional<std::int64_t> subscriptionId, const std::optional<QColor>& surface, bool filled,
                bool showUnlimited, const QDateTime& now);

  const PackageSummaryContent& content() const { return content_; }
  QColor ink() const { return ink_; }
  // What the text lies on.
  QColor background() const { return background_; }
  // The line as drawn: kept on one line (word wrap off), a text longer than the room ends with
  // "…" rather than being cut, which could read as another amount or date.
  QString shownLine() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect lineRect(Qt::Alignment& alignedTo) const;

  PackageSummaryContent content_;
  QColor ink_;
  QColor background_;
};

}  // namespace tovik
