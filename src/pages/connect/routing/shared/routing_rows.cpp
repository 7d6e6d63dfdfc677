/*
 * Builds the FakeDNS switch, the fragmentation switch and the entry count row from the localized
 * texts and a caller's callback. The two switches come from plain factory functions and keep no
 * state here. The count row holds the count and whether it can be changed, and both its
 * constructor and setState end in showState, which brings the label and the select in line with
 * them. A choice in the select goes out through the callback and leaves count_ as it is, so the
 * owner reports the new count back with setState.
 */
#include "pages/connect/routing/shared/routing_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/style_roles.h"

namespace tovik {

OptionSwitch* makeRoutingFakeDnsRow(bool value, bool enabled, std::function<void(bool)> onChanged) {
  return new OptionSwitch(KitGlyph::globe, texts().routingFakeDns(), value, enabled, false, std::move(onChanged),
                          QStringLiteral("routing-fake-dns"), texts().routingFakeDnsHint());
}

OptionSwitch* makeRoutingFragmentRow(bool value, bool enabled, std::function<void(bool)> onChanged) {
  return new OptionSwitch(KitGlyph::shield, texts().routingFragment(), value, enabled, false, std::move(onChanged),
                          QStringLiteral("routing-fragment"), texts().routingFragmentHint());
}

RoutingEntryCountRow::RoutingEntryCountRow(int count, std::function<void(int)> onChanged, QWidget* parent)
    : QWidget(parent), count_(count), enabled_(bool(onChanged)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("routing-entry-count"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 10, 18, 10);
  column->setSpacing(8);
  auto* labelLine = new QHBoxLayout;
  labelLine->setSpacing(2);
  label_ = newKitLabel(texts().routingEntryCountLabel());
  setTextStyle(label_, TextToken::fieldLabel);
  labelLine->addWidget(label_);
  labelLine->addWidget(
      new PageHelpButton(texts().routingEntryCountLabel(), {texts().prototypeAutomaticEntryServersHint()}));
  labelLine->addStretch(1);
  column->addLayout(labelLine);
  slot_ = new QWidget;
  auto* slotLayout = new QHBoxLayout(slot_);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  std::vector<std::pair<QVariant, QString>> options;
  for (int n = 1; n <= 3; ++n) options.emplace_back(n, texts().prototypeUseEntryServers(n));
  // The handler reads enabled_ when a choice arrives, not when the row is built, so a later
  // setState(count, false) also stops the callback.
  select_ = new SettingSelect(count_, options, [this](const QVariant& value) {
    if (enabled_ && onChanged_) onChanged_(value.toInt());
  });
  // As wide as the selection method's picker under it in the proxy card: one column of selects.
  select_->fillColumn();
  slotLayout->addWidget(select_);
  column->addWidget(slot_);
  showState();
}

void RoutingEntryCountRow::setState(int count, bool enabled) {
  // Without a callback the row stays disabled whatever is asked. This comes before the comparison,
  // so setState(2, true) on such a row already at 2 counts as no change.
  enabled = enabled && onChanged_;
  if (count == count_ && enabled == enabled_) return;
  count_ = count;
  enabled_ = enabled;
  showState();
}

void RoutingEntryCountRow::showState() {
  // The same select shows the new count: a keyboard user on it stays on it.
  setColorRole(label_, enabled_ ? ColorRole::foreground : ColorRole::mutedForeground);
  // Count and enabled state go in together, and the accessible name below is built again because
  // it contains the count.
  select_->showValue(count_, enabled_);
  select_->setAccessibleName(texts().routingEntryCountLabel() + QStringLiteral(": ") +
                             texts().prototypeUseEntryServers(count_));
}

}  // namespace tovik
