#pragma once

// The selection form: how the proxy balancer picks among the entry servers (round robin or the
// lowest latency) and, for the lowest latency, the probe address, interval and concurrency. A
// plain column; the owner places it in its proxy card.

#include <QWidget>
#include <functional>

#include "service/connect/routing/routing_selection_settings.h"

class QLabel;

namespace tovik {

class DnsTextField;
class OptionPicker;
class OptionSwitch;
class RoutingDetails;

class RoutingSelectionSettingsForm : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(RoutingSelectionSettings)>;
  RoutingSelectionSettingsForm(RoutingSelectionSettings settings, OnChanged onChanged, bool enabled, int entryCount,
                               QWidget* parent = nullptr);
  void setState(const RoutingSelectionSettings& settings, bool enabled, int entryCount);

  RoutingDetails* probeDetails() const { return details_; }

 private:
  RoutingSelectionSettings settings_;
  OnChanged onChanged_;
  OptionPicker* method_ = nullptr;
  QWidget* leastPing_ = nullptr;
  QLabel* singleHint_ = nullptr;
  RoutingDetails* details_ = nullptr;
  DnsTextField* probeUrl_ = nullptr;
  OptionPicker* interval_ = nullptr;
  OptionSwitch* concurrency_ = nullptr;
};

}  // namespace tovik
