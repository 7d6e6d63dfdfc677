#pragma once

// A subscription's "More actions" button: an 18-pixel "more" icon that opens the subscription's
// details page. Its icon takes the provider's colour for it, readable on the surface the button
// sits on; it is disabled while the subscription is busy.

#include <QColor>
#include <QToolButton>

#include <optional>

#include "core/db/subscription_row.h"

namespace tovik {

class ServersController;

class SourceMenuButton : public QToolButton {
  Q_OBJECT

 public:
  explicit SourceMenuButton(ServersController& controller, QWidget* parent = nullptr);

  // surface: the colour the button lies on (a provider's header colour, say).
  void show(const SubscriptionData& source, const QColor& surface);
  // The icon's colour now.
  QColor ink() const { return ink_; }

 private:
  ServersController& controller_;
  std::optional<SubscriptionData> source_;
  QColor ink_;
};

}  // namespace tovik
