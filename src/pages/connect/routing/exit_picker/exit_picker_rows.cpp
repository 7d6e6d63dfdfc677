/*
 * Narrows a catalogue snapshot to the servers eligible as an outbound, groups and searches them,
 * then flattens the groups into one indexable list. Each step feeds the next. The result keeps the
 * snapshot and query it was built from, so a caller can tell whether it still matches.
 */
#include "pages/connect/routing/exit_picker/exit_picker_rows.h"

#include "pages/servers/server_labels.h"

namespace tovik {

ServerList exitPickerServers(const ServerCatalog& catalog) {
  const ServerList& all = catalog.servers();
  std::vector<std::uint32_t> eligible;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (catalog.outboundEligible(all[i])) eligible.push_back(all.positions()[i]);
  }
  return all.withPositions(std::move(eligible));
}

std::vector<ServerGroup> exitPickerGroups(const ServerCatalog& catalog, const QString& query,
                                          const AppLocalizations& texts) {
  const ServerGroups groups(catalog, exitPickerServers(catalog), query);
  std::vector<ServerGroup> kept;
  for (ServerGroup& group : groups.groups(texts)) {
    if (!group.visibleRows.empty()) kept.push_back(std::move(group));
  }
  return kept;
}

ExitPickerRows buildExitPickerRows(const ServerCatalog& catalog, const QString& query, const AppLocalizations& texts) {
  ExitPickerRows out;
  out.catalog = catalog;
  out.query = query;
  out.groups = exitPickerGroups(catalog, query, texts);
  std::size_t count = 0;
  for (const ServerGroup& group : out.groups) count += 1 + group.visibleRows.size();
  out.items.reserve(count);
  for (std::size_t g = 0; g < out.groups.size(); ++g) {
    // The heading goes in first with row -1, then its rows from 0: groups with 2 and 1 visible
    // rows give (0,-1) (0,0) (0,1) (1,-1) (1,0), the 5 items reserved above.
    out.items.push_back({static_cast<std::uint32_t>(g), -1});
    for (std::size_t r = 0; r < out.groups[g].visibleRows.size(); ++r)
      out.items.push_back({static_cast<std::uint32_t>(g), static_cast<std::int32_t>(r)});
  }
  return out;
}

}  // namespace tovik
