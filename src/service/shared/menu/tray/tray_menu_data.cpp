/*
 * Builds the whole tray menu as plain entry values from the catalogue, the settings and the
 * connection state, without drawing anything. trayMenu() derives from the phase whether to offer
 * stop or start and whether selection is busy, then places the selection and update submenus
 * between fixed items. Keys such as server:12 carry an action and a row id, and update keys are
 * also looked up in the running set to show which rows must wait. Row lists are cut at kListLimit.
 */
#include "service/shared/menu/tray/tray_menu_data.h"

#include <algorithm>

#include "l10n/app_localizations.h"

namespace tovik {

namespace {

using Entries = std::vector<TrayMenuEntry>;

const QString kDot = QStringLiteral(" · ");

// Stores a tick state even when it is false, which sets these entries apart from those of
// plainItem(), where it stays unset.
TrayMenuEntry checkItem(QString key, QString label, bool checked, bool disabled) {
  TrayMenuEntry entry;
  entry.key = std::move(key);
  entry.label = std::move(label);
  entry.checked = checked;
  entry.disabled = disabled;
  return entry;
}

TrayMenuEntry submenu(QString label, Entries items, bool disabled) {
  TrayMenuEntry entry;
  entry.label = std::move(label);
  entry.disabled = disabled;
  entry.submenu = std::move(items);
  return entry;
}

TrayMenuEntry plainItem(QString key, QString label, bool disabled = false) {
  TrayMenuEntry entry;
  entry.key = std::move(key);
  entry.label = std::move(label);
  entry.disabled = disabled;
  return entry;
}

// A row waits when its own key or its group's key is running: updateSubscriptions holds back
// updateSubscription:4, but not the other way round, because the update-all row is given no group.
TrayMenuEntry updateItem(const QString& key, const QString& label, const std::optional<QString>& group,
                         const AppLocalizations& l10n, const QSet<QString>& running) {
  const bool busy = running.contains(key) || (group && running.contains(*group));
  return plainItem(key, busy ? label + kDot + l10n.prototypePleaseWait() : label, busy);
}

// The kind brings its own colon, so "raw:" and 7 give raw:7.
QString idKey(const char* kind, std::int64_t id) { return QLatin1String(kind) + QString::number(id); }

}  // namespace

// In expert mode the server, source and automatic ticks are all off, and only a raw row can be
// ticked.
Entries TrayMenuData::selectionItems(const AppLocalizations& l10n, bool busy,
                                     const std::optional<RuntimeProfile>& profile) const {
  const ServerSelection& selection = settings.selection;
  const bool expert = settings.expert;
  const ServerList& servers = catalog.servers();

  auto serverItem = [&](const CoreConfigData& row) {
    // The tick ignores availability, so a selected server that is no longer active stays ticked
    // while disabled.
    const ServerDisplay display = catalog.display(row);
    const bool ticked = !expert && selection.kind == SelectionKind::server && selection.id == row.id;
    return checkItem(idKey("server:", row.id), display.name, ticked,
                     busy || !catalog.active(row) || !display.selectable);
  };
  auto serversWhere = [&](auto keep) {
    Entries items;
    for (const CoreConfigData& row : servers) {
      // The limit counts rows kept, not rows scanned, so a match far down the list is still found.
      if (items.size() == kListLimit) break;
      if (keep(row)) items.push_back(serverItem(row));
    }
    return items;
  };

  // The sources to offer: the manual servers first, when there are any, then ten subscriptions.
  Entries bySource;
  auto sourceItem = [&](std::int64_t id, const QString& label) {
    const bool ticked = !expert && selection.kind == SelectionKind::source && selection.id == id;
    return checkItem(idKey("source:", id), label, ticked, busy);
  };
  // Manual servers carry subscription id 0, and the same 0 serves as the source id in the key and
  // the selection, giving source:0.
  if (std::any_of(servers.begin(), servers.end(), [](const CoreConfigData& row) { return row.subId == 0; })) {
    bySource.push_back(sourceItem(0, l10n.prototypeManualAdditions()));
  }
  const std::vector<SubscriptionData>& sources = catalog.sources();
  // The limit covers subscriptions alone, so the manual row can make this menu one entry longer.
  for (std::size_t i = 0; i < sources.size() && i < kListLimit; ++i) {
    const SubscriptionData& source = sources[i];
    // A provider-managed subscription cannot be picked as a whole here: it opens a submenu of its
    // own servers, with the limit applied to each such submenu.
    if (source.mode == QLatin1String("providerManaged")) {
      Entries items = serversWhere([&](const CoreConfigData& row) { return row.subId == source.id; });
      // Read before the move: the order in which call arguments are evaluated is not fixed, so
      // testing items inside the call could see a vector already emptied. The other emptiness
      // flags below follow the same rule.
      const bool empty = items.empty();
      bySource.push_back(submenu(source.name, std::move(items), busy || empty));
    } else {
      bySource.push_back(sourceItem(source.id, source.name));
    }
  }

  Entries serverMenu;
  if (profile) {
    serverMenu.push_back(
        plainItem(QString(), l10n.providerConfigurationTitle() + kDot + QString::fromStdString(profile->name), true));
    // plainItem() stores a key even from an empty string, so it is removed to leave this heading
    // without one.
    serverMenu.back().key.reset();
  }
  // A selection of automatic kind that also carries an id does not tick this row.
  const bool automatic = !expert && selection.kind == SelectionKind::automatic && !selection.id.has_value();
  serverMenu.push_back(checkItem(QStringLiteral("automatic"), l10n.prototypeAutomaticSelection(), automatic, busy));
  const bool noSources = bySource.empty();
  serverMenu.push_back(submenu(l10n.prototypeBySubscription(), std::move(bySource), busy || noSources));
  // Takes outbound rows from every source, so a server can appear both here and under its
  // provider's submenu.
  Entries outbound = serversWhere([](const CoreConfigData& row) { return row.type == QLatin1String("outbound"); });
  const bool noOutbound = outbound.empty();
  serverMenu.push_back(submenu(l10n.prototypeServers(), std::move(outbound), busy || noOutbound));

  Entries raw;
  for (std::size_t i = 0; i < rawRows.size() && i < kListLimit; ++i) {
    const CoreConfigData& row = rawRows[i];
    raw.push_back(checkItem(idKey("raw:", row.id), row.name, expert && settings.rawId == row.id, busy));
  }
  const bool noRaw = raw.empty();
  return {submenu(l10n.prototypeServers(), std::move(serverMenu), busy),
          submenu(QStringLiteral("Raw JSON"), std::move(raw), busy || noRaw)};
}

Entries TrayMenuData::updateItems(const AppLocalizations& l10n, const QSet<QString>& running) const {
  const QString allSubscriptions = QStringLiteral("updateSubscriptions");
  const QString allGeoData = QStringLiteral("updateGeodata");

  Entries subscriptions{updateItem(allSubscriptions, l10n.prototypeUpdateAll(), std::nullopt, l10n, running),
                        TrayMenuEntry::makeSeparator()};
  const std::vector<SubscriptionData>& sources = catalog.sources();
  for (std::size_t i = 0; i < sources.size() && i < kListLimit; ++i) {
    subscriptions.push_back(
        updateItem(idKey("updateSubscription:", sources[i].id), sources[i].name, allSubscriptions, l10n, running));
  }

  Entries geoData{updateItem(allGeoData, l10n.prototypeUpdateAll(), std::nullopt, l10n, running),
                  TrayMenuEntry::makeSeparator(),
                  updateItem(QStringLiteral("updateDefaultGeodata"), l10n.prototypeDefaultRoutingData(), allGeoData,
                             l10n, running)};
  for (std::size_t i = 0; i < geoDataRows.size() && i < kListLimit; ++i) {
    const GeoDataData& row = geoDataRows[i];
    geoData.push_back(
        updateItem(idKey("updateGeodata:", row.id), row.name + QStringLiteral(".dat"), allGeoData, l10n, running));
  }
  // The routing-data submenu stays enabled because its default row is present even when there are
  // no stored rows; subscriptions have no such row.
  return {submenu(l10n.menuShortcutUpdateSubscriptions(), std::move(subscriptions), sources.empty()),
          submenu(l10n.prototypeRoutingData(), std::move(geoData), false)};
}

// An in-between phase counts as active, so stop is offered while a connection is still being made.
// canDisconnect overrides the phase: even failed gives stop when it is true.
bool trayActive(ConnectionPhase phase, bool canDisconnect) {
  return canDisconnect || (phase != ConnectionPhase::connected && phase != ConnectionPhase::disconnected &&
                           phase != ConnectionPhase::failed);
}

Entries trayMenu(const TrayMenuData& data, const AppLocalizations& l10n, const TrayMenuState& state) {
  const bool active = trayActive(state.phase, state.canDisconnect);
  const bool settled = state.phase == ConnectionPhase::connected || state.phase == ConnectionPhase::disconnected ||
                       state.phase == ConnectionPhase::failed;
  // A settled phase is not enough: a selection still being applied also locks the selection
  // submenus.
  const bool busy = !settled || state.selecting;
  Entries menu;
  menu.push_back(active ? plainItem(QStringLiteral("stopVpn"), l10n.menuBarStopVpn())
                        : plainItem(QStringLiteral("startVpn"), l10n.menuBarStartVpn()));
  menu.push_back(
      plainItem(QStringLiteral("reconnect"), l10n.menuBarReconnect(), state.phase != ConnectionPhase::connected));
  menu.push_back(TrayMenuEntry::makeSeparator());
  // The returned vector lives until the loop ends, so its entries are moved out instead of copied
  // with their nested submenus.
  for (TrayMenuEntry& entry : data.selectionItems(l10n, busy, state.profile)) menu.push_back(std::move(entry));
  menu.push_back(TrayMenuEntry::makeSeparator());
  // Updates depend on the running set, not on busy, so they stay available while the connection is
  // changing.
  for (TrayMenuEntry& entry : data.updateItems(l10n, state.running)) menu.push_back(std::move(entry));
  menu.push_back(TrayMenuEntry::makeSeparator());
  menu.push_back(plainItem(QStringLiteral("showApp"), l10n.menuBarShowApp()));
  menu.push_back(plainItem(QStringLiteral("quitApp"), l10n.menuBarQuitApp()));
  return menu;
}

}  // namespace tovik
