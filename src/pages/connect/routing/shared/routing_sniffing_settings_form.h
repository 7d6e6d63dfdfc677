#pragma once

// The sniffing form: the owner's FakeDNS row, whether traffic is sniffed, whether the sniffed
// domain only routes, and (under "More sniffing settings") metadata-only sniffing, in one routing
// card. Sniffing cannot be turned off while FakeDNS is on.

#include <QWidget>
#include <functional>

#include "service/connect/routing/routing_sniffing_settings.h"

class QLabel;

namespace tovik {

class OptionSwitch;
class RoutingDetails;

class RoutingSniffingSettingsForm : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(RoutingSniffingSettings)>;
  RoutingSniffingSettingsForm(RoutingSniffingSettings settings, OnChanged onChanged, bool enabled, bool fakeDns,
                              QWidget* fakeDnsRow, QWidget* parent = nullptr);
  void setState(const RoutingSniffingSettings& settings, bool enabled, bool fakeDns);

  OptionSwitch* enabledSwitch() const { return enabled_; }
  OptionSwitch* routeOnlySwitch() const { return routeOnly_; }
  OptionSwitch* metadataOnlySwitch() const { return metadataOnly_; }
  QLabel* fakeDnsHint() const { return fakeDnsHint_; }
  RoutingDetails* moreDetails() const { return more_; }

 private:
  RoutingSniffingSettings settings_;
  OnChanged onChanged_;
  OptionSwitch* enabled_ = nullptr;
  QLabel* fakeDnsHint_ = nullptr;
  OptionSwitch* routeOnly_ = nullptr;
  OptionSwitch* metadataOnly_ = nullptr;
  RoutingDetails* more_ = nullptr;
};

}  // namespace tovik
