#pragma once

// The rows every routing editor shows the same way: the FakeDNS switch, the fragmentation switch
// and the number of entry servers.

#include <QWidget>
#include <functional>

#include "pages/connect/routing/shared/routing_option_parts.h"

class QLabel;

namespace tovik {

class SettingSelect;

// "Use FakeDNS" with its help, without divider.
OptionSwitch* makeRoutingFakeDnsRow(bool value, bool enabled, std::function<void(bool)> onChanged);
// "Use Fragment" with its help, without divider.
OptionSwitch* makeRoutingFragmentRow(bool value, bool enabled, std::function<void(bool)> onChanged);

// "Entry node count" with its help and a select of 1, 2 or 3 entry servers; without a callback
// the label is drawn disabled and the select cannot be opened.
class RoutingEntryCountRow : public QWidget {
  Q_OBJECT

 public:
  RoutingEntryCountRow(int count, std::function<void(int)> onChanged, QWidget* parent = nullptr);
  // A new count, and whether it can be changed (false: as without a callback).
  void setState(int count, bool enabled);
  SettingSelect* select() const { return select_; }
  QLabel* label() const { return label_; }

 private:
  void showState();

  int count_;
  bool enabled_;
  std::function<void(int)> onChanged_;
  QLabel* label_ = nullptr;
  QWidget* slot_ = nullptr;
  SettingSelect* select_ = nullptr;
};

}  // namespace tovik
