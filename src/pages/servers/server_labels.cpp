#include "pages/servers/server_labels.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace tovik {

bool measuredDelay(std::int64_t delay) {
  return delay >= 0 && delay != kUntestedDelay && delay != kFailedDelay && delay != kTimedOutDelay;
}

QString ServerLabels::serverName(const CoreConfigData& row) const { return catalog_.display(row).name; }
QString ServerLabels::serverIcon(const CoreConfigData& row) const { return catalog_.display(row).icon; }
QString ServerLabels::serverDescription(const CoreConfigData& row) const { return catalog_.display(row).description; }
QString ServerLabels::protocol(const CoreConfigData& row) const { return catalog_.display(row).protocol; }

QString ServerLabels::selectionName(const AppLocalizations& texts, const ServerSelection& selection) const {
  switch (selection.kind) {
    case SelectionKind::automatic: return texts.prototypeAutomaticSelection();
    case SelectionKind::source: {
      const std::int64_t id = selection.id.value_or(0);
      if (id == 0) return texts.prototypeManualAdditions();
      const auto& sources = catalog_.sourcesById();
      const auto it = sources.constFind(id);
      if (it != sources.constEnd()) return it->name;
      return texts.prototypeTemporarilyUnavailable();
    }
    case SelectionKind::server: {
      if (selection.id) {
        for (const CoreConfigData& row : catalog_.servers()) {
          if (row.id == *selection.id) return serverName(row);
        }
      }
      return texts.prototypeTemporarilyUnavailable();
    }
  }
  return texts.prototypeTemporarilyUnavailable();
}

QString ServerLabels::health(const AppLocalizations& texts, const CoreConfigData& row) {
  const std::int64_t delay = row.delay;
  if (delay == kUntestedDelay) return texts.prototypeNotTested();
  if (delay < 0 || delay == kFailedDelay || delay == kTimedOutDelay) return texts.serverLatencyFailed();
  if (delay <= 500) return texts.prototypeFastLatency(static_cast<int>(delay));
  if (delay > 1000) return texts.prototypeAvailableLatency(static_cast<int>(delay));
  return texts.prototypeSlowLatency(static_cast<int>(delay));
}

ServerGroups::ServerGroups(const ServerCatalog& catalog, std::vector<CoreConfigData> servers, QString query)
    : catalog_(catalog), servers_(std::move(servers)), query_(std::move(query)) {}

ServerGroups::ServerGroups(const ServerCatalog& catalog, QString query)
    : ServerGroups(catalog, std::vector<CoreConfigData>(catalog.servers().begin(), catalog.servers().end()),
                   std::move(query)) {}

QString ServerGroups::sourceName(const AppLocalizations& texts, const CoreConfigData& row) const {
  if (ServerCatalog::isManual(row)) {
    if (row.manualGroupId) {
      for (const ManualServerGroupData& group : catalog_.manualGroups()) {
        if (group.id == *row.manualGroupId) return group.name;
      }
    }
    return texts.manualGroupUngrouped();
  }
  const auto& sources = catalog_.sourcesById();
  const auto it = sources.constFind(row.subId);
  if (it != sources.constEnd()) return it->name;
  return texts.prototypeManualAdditions();
}

bool ServerGroups::matches(const AppLocalizations& texts, const CoreConfigData& row) const {
  const QString q = query_.trimmed().toLower();
  if (q.isEmpty()) return true;
  return catalog_.display(row).name.toLower().contains(q) || sourceName(texts, row).toLower().contains(q);
}

bool ServerGroups::nameMatches(const CoreConfigData& row, const QString& q) const {
  return catalog_.display(row).name.toLower().contains(q);
}

void ServerGroups::add(std::vector<ServerGroup>& out, ServerGroup group, const QString& q) const {
  if (q.isEmpty() || group.name.toLower().contains(q)) {
    group.visibleRows = group.rows;
    out.push_back(std::move(group));
    return;
  }
  // Every row of a group has the group's name as its source name, which did not match: only
  // the row's own name is left to look at.
  for (const CoreConfigData& row : group.rows) {
    if (nameMatches(row, q)) group.visibleRows.push_back(row);
  }
  if (!group.visibleRows.empty()) out.push_back(std::move(group));
}

std::vector<ServerGroup> ServerGroups::filter(const std::vector<ServerGroup>& unfiltered) const {
  const QString q = query_.trimmed().toLower();
  std::vector<ServerGroup> out;
  for (const ServerGroup& group : unfiltered) {
    ServerGroup copy;
    copy.id = group.id;
    copy.name = group.name;
    copy.source = group.source;
    copy.selection = group.selection;
    copy.manualGroupId = group.manualGroupId;
    copy.rows = group.rows;
    add(out, std::move(copy), q);
  }
  return out;
}

std::vector<ServerGroup> ServerGroups::groups(const AppLocalizations& texts, bool filter) const {
  const QString q = filter ? query_.trimmed().toLower() : QString();
  std::vector<ServerGroup> out;

  std::vector<CoreConfigData> manualRows;
  for (const CoreConfigData& row : servers_) {
    if (ServerCatalog::isManual(row)) manualRows.push_back(row);
  }
  const std::vector<ManualServerGroupData> manualGroups = catalog_.orderedManualGroups();
  std::unordered_set<std::int64_t> known;
  for (const ManualServerGroupData& group : manualGroups) known.insert(group.id);

  if (!manualRows.empty() || !manualGroups.empty()) {
    ServerGroup ungrouped;
    ungrouped.id = kUngroupedGroupId;
    ungrouped.name = texts.manualGroupUngrouped();
    for (const CoreConfigData& row : manualRows) {
      if (!row.manualGroupId || !known.contains(*row.manualGroupId)) ungrouped.rows.push_back(row);
    }
    add(out, std::move(ungrouped), q);
  }
  for (const ManualServerGroupData& manual : manualGroups) {
    ServerGroup group;
    group.id = manualGroupKey(manual.id);
    group.name = manual.name;
    group.manualGroupId = manual.id;
    for (const CoreConfigData& row : manualRows) {
      if (row.manualGroupId && *row.manualGroupId == manual.id) group.rows.push_back(row);
    }
    add(out, std::move(group), q);
  }

  std::set<std::int64_t> subscriptionIds;
  for (const CoreConfigData& row : servers_) {
    if (!ServerCatalog::isManual(row)) subscriptionIds.insert(row.subId);
  }
  const auto& sources = catalog_.sourcesById();
  for (const std::int64_t id : subscriptionIds) {
    ServerGroup group;
    group.id = subscriptionGroupKey(id);
    const auto it = sources.constFind(id);
    if (it != sources.constEnd()) group.source = *it;
    group.name = group.source ? group.source->name : texts.prototypeManualAdditions();
    group.selection = ServerSelection::source(id);
    for (const CoreConfigData& row : catalog_.servers()) {
      if (row.subId == id && !ServerCatalog::isManual(row)) group.rows.push_back(row);
    }
    add(out, std::move(group), q);
  }
  return out;
}

}  // namespace tovik
