#pragma once

// The stored data the tray menu shows, and the menu built from it. Every list in the menu is
// cut at ten entries, so the menu stays short whatever the number of stored rows.

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/geo_data_row.h"
#include "service/connect/connection_settings.h"
#include "service/connect/runtime/runtime_nodes.h"
#include "service/connect/view/connection_view.h"
#include "service/servers/catalog/server_catalog.h"
#include "service/shared/menu/tray/tray_menu_entry.h"

namespace tovik {

class AppLocalizations;

struct TrayMenuData {
  static constexpr std::size_t kListLimit = 10;

  ServerCatalog catalog = ServerCatalog();
  std::vector<CoreConfigData> rawRows;   // stored raw configurations, by id
  std::vector<GeoDataData> geoDataRows;  // the user's own installed routing-data sources (id above 0)
  ConnectionSettings settings;

  // The servers submenu and the raw submenu. busy disables every selection item; profile is
  // the running connection's provider profile.
  std::vector<TrayMenuEntry> selectionItems(const AppLocalizations& l10n, bool busy,
                                            const std::optional<RuntimeProfile>& profile) const;
  // The subscription and routing-data update submenus; running holds the update keys under way.
  std::vector<TrayMenuEntry> updateItems(const AppLocalizations& l10n, const QSet<QString>& running) const;
};

// What the whole menu depends on besides the stored data.
struct TrayMenuState {
  ConnectionPhase phase = ConnectionPhase::disconnected;
  bool canDisconnect = false;
  bool selecting = false;  // the tray service is applying a selection
  QSet<QString> running;   // update keys under way
  std::optional<RuntimeProfile> profile;
};

// The tray's running state: something can be stopped or is under way.
bool trayActive(ConnectionPhase phase, bool canDisconnect);

// The whole menu, top to bottom.
std::vector<TrayMenuEntry> trayMenu(const TrayMenuData& data, const AppLocalizations& l10n, const TrayMenuState& state);

}  // namespace tovik
