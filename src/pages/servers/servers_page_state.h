#pragma once

// The state every server screen draws: the catalogue, the raw configurations, the stored
// connection configuration, the custom routes and the connection view as last seen, the search
// text, the collapsed groups, and the user's running actions under their pending keys.

#include <QSet>
#include <QString>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/db/core_config_row.h"
#include "pages/shared/page_cubit.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/routing/routing_configuration.h"
#include "service/connect/server_selection.h"
#include "service/connect/view/connection_view.h"
#include "service/servers/catalog/server_catalog.h"

namespace tovik {

// The pending keys: one per server row, subscription and manual group.
inline QString serverKey(std::int64_t id) { return QStringLiteral("server:") + QString::number(id); }
inline QString sourceKey(std::int64_t id) { return QStringLiteral("source:") + QString::number(id); }
inline QString manualGroupPendingKey(std::int64_t id) { return QStringLiteral("manual-group:") + QString::number(id); }

// A running latency test.
struct ServerTestRun {
  bool cancelling = false;
  std::optional<QString> groupId;
  bool operator==(const ServerTestRun&) const = default;
};

// Two views a screen draws alike: the same phase and the same running connection (traffic
// samples and rates alone change nothing on these screens).
bool sameConnection(const ConnectionView& a, const ConnectionView& b);

struct ServersPageState {
  ConnectionConfiguration configuration;
  ConnectionView connectionView;
  ServerCatalog catalog = ServerCatalog();
  std::vector<std::shared_ptr<const RoutingConfiguration>> customRoutes;
  bool ready = false;
  bool failed = false;
  std::exception_ptr failure;
  std::optional<QString> activeServerGroupId;
  QString serverSearchQuery;
  // The pending server actions: "server:<id>", "source:<id>", "manual-group:<id>".
  PendingKeys pending;
  std::map<std::uint64_t, ServerTestRun> serverTests;
  std::optional<ServerSelection> selectingServers;
  bool sortSaving = false;
  std::map<std::int64_t, QString> sourceErrors;
  std::set<std::int64_t> favoritingServerIds;
  std::vector<CoreConfigData> rawConfigurations;
  QSet<QString> collapsedGroupIds;

  // The active server rows in catalogue order.
  const ServerList& servers() const { return catalog.servers(); }

  bool operator==(const ServersPageState& other) const;
};

}  // namespace tovik
