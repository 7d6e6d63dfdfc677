/*
 * Lays out one DNS card and routes every edit through the owner. The constructor builds the
 * controls once and ends in setState, which fills in their values and is the one place that
 * replaces settings_ afterwards. A control's handler copies settings_, changes the copy and passes
 * it to onChanged_, so the form follows an edit once the owner calls setState with the new record.
 * makeList builds the lasting frame of a resolver list, and renderList, run twice by each
 * setState, fills its rows.
 */
#include "pages/connect/routing/shared/routing_dns_settings_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_form_edits.h"
#include "pages/connect/routing/shared/routing_layout_rules.h"
#include "pages/connect/routing/shared/routing_option_parts.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// Compares the name with that of each policy; a name that matches none gives proxy.
NonAddressDnsPolicy policyNamed(const QString& name) {
  for (const NonAddressDnsPolicy policy :
       {NonAddressDnsPolicy::proxy, NonAddressDnsPolicy::direct, NonAddressDnsPolicy::empty}) {
    if (QString::fromLatin1(nonAddressDnsPolicyName(policy)) == name) return policy;
  }
  return NonAddressDnsPolicy::proxy;
}

}  // namespace

RoutingDnsSettingsForm::RoutingDnsSettingsForm(RoutingDnsSettings settings, OnChanged onChanged, bool enabled,
                                               bool directEnabled, QWidget* leading, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("routing-dns-form"));
  const AppLocalizations& t = texts();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new RoutingCard;
  outer->addWidget(card);
  // The runtime's own word: not translated.
  card->addWidget(new RoutingCardHeader(QStringLiteral("DNS"), KitGlyph::dns, std::nullopt,
                                        {t.routingDnsSettingsHint(), t.routingDnsSameExitOnlyHint()}));
  if (leading) card->addWidget(leading);
  // Both flags are set before makeList, which builds the add button's object name from the flag.
  // renderList later reads it for the row keys and to tell which list an edit goes to.
  proxy_.proxy = true;
  direct_.proxy = false;
  card->addWidget(makeList(proxy_, t.routingDnsProxy()));
  card->addWidget(makeList(direct_, t.routingDnsDirect()));

  // The picker has no value or choices yet; setState supplies both.
  policy_ = new OptionPicker(std::nullopt, t.routingDnsNonAddress(), [this](QString name) {
    RoutingDnsSettings next = settings_;
    next.nonAddressPolicy = policyNamed(name);
    onChanged_(next);
  });
  policyRow_ = new RoutingSettingRow(RoutingSettingRow::Options{KitGlyph::dns,
                                                                t.routingDnsNonAddress(),
                                                                nullptr,
                                                                std::nullopt,
                                                                t.routingDnsNonAddressHint(),
                                                                std::nullopt,
                                                                policy_,
                                                                {},
                                                                enabled,
                                                                false,
                                                                QStringLiteral("dns-non-address-policy")});
  card->addWidget(policyRow_);
  sameExit_ = new OptionSwitch(KitGlyph::shield, t.routingDnsSameExitOnly(), settings_.sameExitOnly, enabled, true,
                               [this](bool on) {
                                 RoutingDnsSettings next = settings_;
                                 next.sameExitOnly = on;
                                 onChanged_(next);
                               });
  card->addWidget(sameExit_);
  // The record stores the opposite of what the switch shows: switching on stores disableCache =
  // false, and setState negates it again for display.
  cache_ =
      new OptionSwitch(KitGlyph::save, t.routingDnsCache(), !settings_.disableCache, enabled, false, [this](bool on) {
        RoutingDnsSettings next = settings_;
        next.disableCache = !on;
        onChanged_(next);
      });
  card->addWidget(cache_);
  // Comes last, because setState uses each control and both lists made above.
  setState(settings_, enabled, directEnabled);
}

QWidget* RoutingDnsSettingsForm::makeList(ResolverList& list, const QString& title) {
  list.box = new QWidget;
  auto* column = new QVBoxLayout(list.box);
  column->setContentsMargins(18, 10, 18, 10);
  column->setSpacing(12);
  auto* heading = newKitLabel(title);
  setTextStyle(heading, TextToken::routingRowTitle);
  column->addWidget(heading);
  auto* rows = new QWidget;
  list.rows = new QVBoxLayout(rows);
  list.rows->setContentsMargins(0, 0, 0, 0);
  list.rows->setSpacing(12);
  column->addWidget(rows);
  list.add = newKitButton(kitTextIcon(KitGlyph::plus), texts().routingDnsAddFallback());
  list.add->setObjectName(QStringLiteral("dns-") + (list.proxy ? QStringLiteral("proxy") : QStringLiteral("direct")) +
                          QStringLiteral("-add"));
  list.add->setAccessibleName(title + QStringLiteral(": ") + texts().routingDnsAddFallback());
  setVariant(list.add, ButtonVariant::text);
  // The click handler keeps this address, so list must live as long as the form does, as the
  // members proxy_ and direct_ do.
  ResolverList* target = &list;
  connect(list.add, &QPushButton::clicked, this,
          [this, target] { onChanged_(withResolverAdded(settings_, target->proxy)); });
  column->addWidget(list.add, 0, Qt::AlignLeading);
  return list.box;
}

void RoutingDnsSettingsForm::renderList(ResolverList& list, const std::vector<RoutingDnsResolver>& resolvers,
                                        bool editable) {
  // A changed address leaves the count as it is, so the rows stay and the field being edited is
  // not replaced; going from 2 resolvers to 3 makes all three rows anew.
  if (list.fields.size() != resolvers.size()) {
    // The number of rows changed: make them again (the text of each comes from the record).
    while (QLayoutItem* item = list.rows->takeAt(0)) {
      // takeAt hands over the layout item only. The widget is deleted separately and later,
      // because the click that led here may come from a button inside this very row, whose handler
      // is still running.
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    list.fields.clear();
    list.deletes.clear();
    for (std::size_t i = 0; i < resolvers.size(); ++i) {
      const int index = static_cast<int>(i);
      auto* row = new QWidget;
      row->setObjectName(resolverRowKey(list.proxy, index));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(8);
      const QString label = index == 0 ? texts().routingDnsPrimary() : texts().routingDnsFallback();
      // The handlers capture proxy and index by value. An index stays right for the life of its
      // row, because a change in the count rebuilds all the rows.
      const bool proxy = list.proxy;
      auto* field = new DnsTextField(
          label, QString::fromStdString(resolvers[i].address),
          [this, proxy, index](QString text) { onChanged_(withResolverAddress(settings_, proxy, index, text)); });
      field->field()->setAccessibleName((proxy ? texts().routingDnsProxy() : texts().routingDnsDirect()) +
                                        QStringLiteral(": ") + label +
                                        (index > 0 ? QStringLiteral(" ") + QString::number(index) : QString()));
      line->addWidget(field, 1);
      list.fields.push_back(field);
      // The first resolver gets no delete button, matching withResolverRemoved, which ignores
      // index 0. With 3 resolvers there are 3 fields and 2 buttons, so deletes cannot be indexed
      // by resolver.
      if (index > 0) {
        auto* remove = newKitButton(kitTextIcon(KitGlyph::close), QString());
        setKitToolTip(remove, texts().prototypeDelete());
        remove->setAccessibleName(texts().prototypeDelete() + QStringLiteral(" ") + QString::number(index + 1));
        setVariant(remove, ButtonVariant::ghost);
        remove->setFixedSize(34, 34);
        connect(remove, &QPushButton::clicked, this,
                [this, proxy, index] { onChanged_(withResolverRemoved(settings_, proxy, index)); });
        line->addWidget(remove, 0, Qt::AlignBottom);
        list.deletes.push_back(remove);
      }
      list.rows->addWidget(row);
    }
  }
  for (std::size_t i = 0; i < resolvers.size(); ++i) {
    list.fields[i]->update(QString::fromStdString(resolvers[i].address), editable, std::nullopt);
  }
  for (QPushButton* remove : list.deletes) remove->setEnabled(editable);
  list.add->setEnabled(editable);
}

void RoutingDnsSettingsForm::setState(const RoutingDnsSettings& settings, bool enabled, bool directEnabled) {
  settings_ = settings;
  const AppLocalizations& t = texts();
  // Shows the effective lists, the same ones the edit functions start from, so a row's index means
  // the same resolver in both.
  renderList(proxy_, settings_.effectiveProxyResolvers(), enabled);
  // The direct list is rendered even while hidden, so its rows are already current when it comes
  // into sight.
  direct_.box->setVisible(directEnabled);
  renderList(direct_, settings_.effectiveDirectResolvers(), enabled && directEnabled);
  policyRow_->setRowEnabled(enabled);
  // These values must be the names nonAddressDnsPolicyName gives: any other value would come back
  // through policyNamed as proxy.
  policy_->setState(QString::fromLatin1(nonAddressDnsPolicyName(settings_.nonAddressPolicy)),
                    {{QStringLiteral("proxy"), t.routingDnsNonAddressProxy()},
                     {QStringLiteral("direct"), t.routingDnsNonAddressDirect()},
                     {QStringLiteral("empty"), t.routingDnsNonAddressEmpty()}},
                    enabled);
  sameExit_->setState(settings_.sameExitOnly, enabled);
  cache_->setState(!settings_.disableCache, enabled);
}

}  // namespace tovik
