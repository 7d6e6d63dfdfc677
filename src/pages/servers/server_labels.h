#pragma once

// What the server lists write about a row, a selection and a group, read from one catalogue
// snapshot: names, icons, latency texts, the source a row belongs to, and the split of the
// catalogue's servers into the lists' groups, filtered by the search text.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/db/core_config_row.h"
#include "l10n/app_localizations.h"
#include "pages/servers/server_group.h"
#include "service/connect/server_selection.h"
#include "service/servers/catalog/server_catalog.h"

namespace tovik {

// The delay markers of the stored latency: never tested, and the two failure markers.
inline constexpr std::int64_t kUntestedDelay = 9000;
inline constexpr std::int64_t kFailedDelay = 10000;
inline constexpr std::int64_t kTimedOutDelay = 11000;

// A stored delay that is a real measurement (not negative, not one of the markers).
bool measuredDelay(std::int64_t delay);

class ServerLabels {
 public:
  explicit ServerLabels(const ServerCatalog& catalog) : catalog_(catalog) {}

  QString serverName(const CoreConfigData& row) const;
  QString serverIcon(const CoreConfigData& row) const;
  QString serverDescription(const CoreConfigData& row) const;
  QString protocol(const CoreConfigData& row) const;
  QString selectionName(const AppLocalizations& texts, const ServerSelection& selection) const;
  // "Not tested", "Test failed", or the delay as fast (up to 500), slow (to 1000) or available.
  static QString health(const AppLocalizations& texts, const CoreConfigData& row);

 private:
  const ServerCatalog& catalog_;
};

class ServerGroups {
 public:
  // The catalogue's servers; query: the search text as typed.
  ServerGroups(const ServerCatalog& catalog, QString query);
  // Only these of the catalogue's servers (a view over its rows), in their order.
  ServerGroups(const ServerCatalog& catalog, ServerList servers, QString query);

  // Ungrouped manual servers (when any manual server or group exists), the manual groups in
  // display order, then the subscriptions in ascending id order; with `filter`, a group whose
  // name does not match keeps only the rows that do, and goes when none does.
  std::vector<ServerGroup> groups(const AppLocalizations& texts, bool filter = true) const;
  // The same filter over this catalogue's unfiltered groups, without splitting it again.
  std::vector<ServerGroup> filter(const std::vector<ServerGroup>& unfiltered) const;
  // The manually added servers among the servers, in their order.
  ServerList manualServers() const;
  bool matches(const AppLocalizations& texts, const CoreConfigData& row) const;
  // The manual group (or "Ungrouped") of a manual server; the subscription of any other row.
  QString sourceName(const AppLocalizations& texts, const CoreConfigData& row) const;

 private:
  const ServerList& servers() const { return servers_ ? *servers_ : catalog_.servers(); }
  void add(std::vector<ServerGroup>& out, ServerGroup group, const QString& q) const;

  const ServerCatalog& catalog_;
  std::optional<ServerList> servers_;  // none: the catalogue's, read when first needed
  QString query_;
};

}  // namespace tovik
