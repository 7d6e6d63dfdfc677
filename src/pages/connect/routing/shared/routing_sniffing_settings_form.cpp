/*
 * Shows the sniffing settings as switches in one card and keeps their locks in step with each
 * other. A switch's handler sends a changed copy of settings_ to onChanged_, and settings_ itself
 * changes when the owner calls setState. setState then decides which switches can be used: FakeDNS
 * locks the main switch, and the main setting being off locks the other two. The constructor ends
 * with the same call.
 */
#include "pages/connect/routing/shared/routing_sniffing_settings_form.h"

#include <QLabel>
#include <QVBoxLayout>

#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_option_parts.h"
#include "pages/shared/kit_localizations.h"

namespace tovik {

RoutingSniffingSettingsForm::RoutingSniffingSettingsForm(RoutingSniffingSettings settings, OnChanged onChanged,
                                                         bool enabled, bool fakeDns, QWidget* fakeDnsRow,
                                                         QWidget* parent)
    : QWidget(parent), settings_(settings), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("routing-sniffing-form"));
  const AppLocalizations& t = texts();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new RoutingCard;
  outer->addWidget(card);
  card->addWidget(new RoutingCardHeader(
      t.routingSniffingSettings(), KitGlyph::document, std::nullopt,
      {t.routingSniffingHint(), t.routingSniffingRouteOnlyHint(), t.routingSniffingMetadataOnlyHint()}));
  // The owner may pass its FakeDNS row to have it shown above the switches, and null leaves it
  // out.
  if (fakeDnsRow) card->addWidget(fakeDnsRow);
  enabled_ = new OptionSwitch(
      KitGlyph::document, t.routingSniffingEnabled(), settings_.enabled, enabled, true,
      [this](bool on) {
        // The copy carries the other two fields along, so turning sniffing off does not clear
        // routeOnly or metadataOnly.
        RoutingSniffingSettings next = settings_;
        next.enabled = on;
        onChanged_(next);
      },
      QStringLiteral("routing-sniffing-enabled"));
  card->addWidget(enabled_);
  fakeDnsHint_ = helpPadding(t.routingSniffingFakeDnsHint());
  fakeDnsHint_->setContentsMargins(16, 12, 16, 12);
  card->addWidget(fakeDnsHint_);
  routeOnly_ = new OptionSwitch(
      KitGlyph::network, t.routingSniffingRouteOnly(), settings_.routeOnly, enabled, false,
      [this](bool on) {
        RoutingSniffingSettings next = settings_;
        next.routeOnly = on;
        onChanged_(next);
      },
      QStringLiteral("routing-sniffing-route-only"));
  card->addWidget(routeOnly_);
  metadataOnly_ = new OptionSwitch(
      KitGlyph::info, t.routingSniffingMetadataOnly(), settings_.metadataOnly, enabled, false,
      [this](bool on) {
        RoutingSniffingSettings next = settings_;
        next.metadataOnly = on;
        onChanged_(next);
      },
      QStringLiteral("routing-sniffing-metadata-only"));
  more_ = new RoutingDetails(t.routingSniffingMore(), metadataOnly_);
  card->addWidget(more_);
  // The switches were made with the plain enabled flag. This adds the locks and sets whether the
  // FakeDNS hint is visible.
  setState(settings_, enabled, fakeDns);
}

void RoutingSniffingSettingsForm::setState(const RoutingSniffingSettings& settings, bool enabled, bool fakeDns) {
  settings_ = settings;
  // FakeDNS locks the switch but does not change its value: with settings.enabled false and
  // fakeDns true it shows off, locked, with the hint visible.
  enabled_->setState(settings_.enabled, enabled && !fakeDns);
  fakeDnsHint_->setVisible(fakeDns);
  // These two follow the stored setting and not the lock above, so with sniffing on they stay
  // usable under FakeDNS. With it off they are locked but still show their stored values.
  routeOnly_->setState(settings_.routeOnly, enabled && settings_.enabled);
  metadataOnly_->setState(settings_.metadataOnly, enabled && settings_.enabled);
}

}  // namespace tovik
