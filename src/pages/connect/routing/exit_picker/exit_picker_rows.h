#pragma once

// The picker's server list as its lazy row list shows it: the groups of the servers that can
// carry the exit, each a header followed by the rows the search lets through. With many
// thousands of servers, splitting and filtering take longer than a frame, so the page has it
// made off the UI thread from copies of the catalogue snapshot and the search text.

#include <QString>
#include <cstdint>
#include <vector>

#include "l10n/app_localizations.h"
#include "pages/servers/server_group.h"
#include "service/servers/catalog/server_catalog.h"

namespace tovik {

// The catalogue's servers that can carry the exit, in catalogue order.
ServerList exitPickerServers(const ServerCatalog& catalog);

// The groups the picker lists for the search text: only groups with a row that passes it.
std::vector<ServerGroup> exitPickerGroups(const ServerCatalog& catalog, const QString& query,
                                          const AppLocalizations& texts);

struct ExitPickerRows {
  struct Item {
    std::uint32_t group = 0;
    std::int32_t row = -1;  // the place in the group's visible rows; -1: the group's header
  };

  ServerCatalog catalog = ServerCatalog();  // what the list was made from
  QString query;
  std::vector<ServerGroup> groups;
  std::vector<Item> items;

  bool header(std::size_t index) const { return items[index].row < 0; }
  const ServerGroup& groupAt(std::size_t index) const { return groups[items[index].group]; }
  CoreConfigData rowAt(std::size_t index) const {
    return groupAt(index).visibleRows[static_cast<std::size_t>(items[index].row)];
  }
};

ExitPickerRows buildExitPickerRows(const ServerCatalog& catalog, const QString& query, const AppLocalizations& texts);

}  // namespace tovik
