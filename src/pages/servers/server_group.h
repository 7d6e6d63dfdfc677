#pragma once

// One group of the server lists: the ungrouped manual servers, one manual group or one
// subscription, with its rows in list order and the rows the search lets through. The id is
// also the group's collapse key and the browser's active-group id. The rows are positions in the
// catalogue snapshot's rows (a group holds four bytes a row, not a copy of each), handed out by
// value; they stay readable as long as the group is kept, also after the catalogue moved on.

#include <QString>
#include <cstdint>
#include <optional>

#include "core/db/core_config_row.h"
#include "core/db/subscription_row.h"
#include "service/connect/server_selection.h"
#include "service/servers/catalog/server_list.h"

namespace tovik {

inline const QString kUngroupedGroupId = QStringLiteral("manual:ungrouped");

inline QString manualGroupKey(std::int64_t manualGroupId) {
  return QStringLiteral("manual:") + QString::number(manualGroupId);
}
inline QString subscriptionGroupKey(std::int64_t subscriptionId) {
  return QStringLiteral("subscription:") + QString::number(subscriptionId);
}

struct ServerGroup {
  QString id;
  QString name;
  std::optional<SubscriptionData> source;
  std::optional<ServerSelection> selection;
  std::optional<std::int64_t> manualGroupId;
  ServerList rows;
  // The same positions as `rows` when the search lets every row through.
  ServerList visibleRows;

  bool manual() const { return id.startsWith(QStringLiteral("manual:")); }
  bool operator==(const ServerGroup&) const = default;
};

}  // namespace tovik
