#pragma once

// The DNS form: the proxy resolvers, the direct resolvers (when direct DNS is on), where other
// queries go, the same-exit fallback and the answer cache, in one routing card. It keeps no
// setting: each control hands a changed copy of the record to the owner, who shows it again.

#include <QWidget>
#include <functional>
#include <vector>

#include "service/connect/routing/routing_dns_settings.h"

class QPushButton;
class QVBoxLayout;

namespace tovik {

class DnsTextField;
class OptionPicker;
class OptionSwitch;
class RoutingSettingRow;

class RoutingDnsSettingsForm : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(RoutingDnsSettings)>;
  // leading: a row shown under the header (the smart editor's direct-DNS switch), or null.
  RoutingDnsSettingsForm(RoutingDnsSettings settings, OnChanged onChanged, bool enabled, bool directEnabled,
                         QWidget* leading = nullptr, QWidget* parent = nullptr);
  void setState(const RoutingDnsSettings& settings, bool enabled, bool directEnabled);

 private:
  struct ResolverList {
    bool proxy = true;
    QWidget* box = nullptr;
    QVBoxLayout* rows = nullptr;
    QPushButton* add = nullptr;
    std::vector<DnsTextField*> fields;
    std::vector<QPushButton*> deletes;
  };
  QWidget* makeList(ResolverList& list, const QString& title);
  void renderList(ResolverList& list, const std::vector<RoutingDnsResolver>& resolvers, bool editable);

  RoutingDnsSettings settings_;
  OnChanged onChanged_;
  ResolverList proxy_;
  ResolverList direct_;
  RoutingSettingRow* policyRow_ = nullptr;
  OptionPicker* policy_ = nullptr;
  OptionSwitch* sameExit_ = nullptr;
  OptionSwitch* cache_ = nullptr;
};

}  // namespace tovik
