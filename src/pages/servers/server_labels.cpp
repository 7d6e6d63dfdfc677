/*
 * Answers what to write about a server row or a selection, and splits the servers into groups
 * narrowed by the search text. groups() walks the servers' positions once, asks rowPlaceAt() where
 * each row belongs, and passes every finished group to add(), which alone decides what the search
 * lets through. filter() sends groups built earlier through the same add(), so a changed search
 * needs no new split. Both classes keep a reference to the catalogue, which must outlive them.
 */
#include "pages/servers/server_labels.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

namespace tovik {

// The markers are positive numbers and would pass for milliseconds if only the sign were checked:
// 0 and 8999 are measurements, 9000 and -1 are not.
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
      // A source selection without an id is treated like id 0, which is answered before the
      // subscriptions are searched.
      const std::int64_t id = selection.id.value_or(0);
      if (id == 0) return texts.prototypeManualAdditions();
      const auto& sources = catalog_.sourcesById();
      const auto it = sources.constFind(id);
      if (it != sources.constEnd()) return it->name;
      return texts.prototypeTemporarilyUnavailable();
    }
    case SelectionKind::server: {
      // A missing id and an id the catalogue does not find end in the same text.
      if (selection.id) {
        if (const std::optional<CoreConfigData> row = catalog_.server(*selection.id)) return serverName(*row);
      }
      return texts.prototypeTemporarilyUnavailable();
    }
  }
  return texts.prototypeTemporarilyUnavailable();
}

QString ServerLabels::health(const AppLocalizations& texts, const CoreConfigData& row) {
  const std::int64_t delay = row.delay;
  // The markers have to be handled before the thresholds, or 9000 and 10000 would be shown as
  // latencies above 1000. After that 500 is fast, 501 and 1000 are slow, and 1001 is available.
  if (delay == kUntestedDelay) return texts.prototypeNotTested();
  if (delay < 0 || delay == kFailedDelay || delay == kTimedOutDelay) return texts.serverLatencyFailed();
  if (delay <= 500) return texts.prototypeFastLatency(static_cast<int>(delay));
  if (delay > 1000) return texts.prototypeAvailableLatency(static_cast<int>(delay));
  return texts.prototypeSlowLatency(static_cast<int>(delay));
}

ServerGroups::ServerGroups(const ServerCatalog& catalog, QString query) : catalog_(catalog), query_(std::move(query)) {}

ServerGroups::ServerGroups(const ServerCatalog& catalog, ServerList servers, QString query)
    : catalog_(catalog), servers_(std::move(servers)), query_(std::move(query)) {}

QString ServerGroups::sourceName(const AppLocalizations& texts, const CoreConfigData& row) const {
  if (ServerCatalog::isManual(row)) {
    if (row.manualGroupId) {
      for (const ManualServerGroupData& group : catalog_.manualGroups()) {
        if (group.id == *row.manualGroupId) return group.name;
      }
    }
    // Reached by a row without a group and by one whose group the catalogue does not list.
    // groups() puts both among the ungrouped, so name and placement agree.
    return texts.manualGroupUngrouped();
  }
  const auto& sources = catalog_.sourcesById();
  const auto it = sources.constFind(row.subId);
  if (it != sources.constEnd()) return it->name;
  // The same fallback name that groups() gives a subscription the catalogue does not know.
  return texts.prototypeManualAdditions();
}

bool ServerGroups::matches(const AppLocalizations& texts, const CoreConfigData& row) const {
  const QString q = query_.trimmed().toLower();
  if (q.isEmpty()) return true;
  return catalog_.display(row).name.toLower().contains(q) || sourceName(texts, row).toLower().contains(q);
}

// Expects q already trimmed and in lower case. Only visibleRows is narrowed; rows stays whole. A
// group without rows survives an empty search or a match on its name, and is dropped otherwise.
void ServerGroups::add(std::vector<ServerGroup>& out, ServerGroup group, const QString& q) const {
  if (q.isEmpty() || group.name.toLower().contains(q)) {
    group.visibleRows = group.rows;
    out.push_back(std::move(group));
    return;
  }
  // Every row of a group has the group's name as its source name, which did not match: only
  // the row's own name is left to look at.
  const ServerList& rows = group.rows;
  std::vector<std::uint32_t> kept;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // i counts within this list, while the kept value is the position in the catalogue's rows,
    // which withPositions() takes. With positions 4, 9, 12 and a match on the second row, 9 is
    // kept.
    if (rows.displayAt(i).name.toLower().contains(q)) kept.push_back(rows.positions()[i]);
  }
  if (kept.empty()) return;
  group.visibleRows = rows.withPositions(std::move(kept));
  out.push_back(std::move(group));
}

// The input must be the unfiltered groups: one that an earlier search dropped cannot come back
// from here.
std::vector<ServerGroup> ServerGroups::filter(const std::vector<ServerGroup>& unfiltered) const {
  const QString q = query_.trimmed().toLower();
  std::vector<ServerGroup> out;
  for (const ServerGroup& group : unfiltered) {
    ServerGroup copy = group;
    copy.visibleRows = {};
    add(out, std::move(copy), q);
  }
  return out;
}

namespace {

// Where the split puts a row, read in place: making every row would cost more than the split.
struct RowPlace {
  bool manual = false;
  std::int64_t subId = 0;
  std::optional<std::int64_t> manualGroupId;
};

RowPlace rowPlaceAt(const ServerRows& rows, std::uint32_t at) {
  const auto [chunk, place] = rows.locate(at);
  const ServerRows::Chunk::Row& row = chunk->rows[place];
  RowPlace out;
  out.manual = ServerCatalog::isManualRow(chunk->typeAt(place), row.subId);
  out.subId = row.subId;
  // Without the flag the id stays empty and the row's manualGroupId is not read.
  if (row.hasManualGroup) out.manualGroupId = row.manualGroupId;
  return out;
}

}  // namespace

// The search text plays no part here.
ServerList ServerGroups::manualServers() const {
  const ServerList& servers = this->servers();
  std::vector<std::uint32_t> manual;
  for (const std::uint32_t at : servers.positions()) {
    if (rowPlaceAt(*servers.rows(), at).manual) manual.push_back(at);
  }
  return servers.withPositions(std::move(manual));
}

std::vector<ServerGroup> ServerGroups::groups(const AppLocalizations& texts, bool filter) const {
  // An empty q makes add() let every group through whole, which is how the unfiltered groups are
  // made.
  const QString q = filter ? query_.trimmed().toLower() : QString();
  const ServerList& servers = this->servers();
  const std::vector<ManualServerGroupData> manualGroups = catalog_.orderedManualGroups();
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> byManualGroup;
  // Each known group gets an entry even if no server is in it, so an empty group is still listed
  // and the at() below finds its key.
  for (const ManualServerGroupData& group : manualGroups) byManualGroup.try_emplace(group.id);

  // One walk over the servers puts every row in its group, in the servers' order.
  bool anyManual = false;
  std::vector<std::uint32_t> ungrouped;
  // An ordered map, because the walk over it further down gives the subscriptions their ascending
  // id order.
  std::map<std::int64_t, std::vector<std::uint32_t>> bySubscription;
  for (const std::uint32_t at : servers.positions()) {
    const RowPlace place = rowPlaceAt(*servers.rows(), at);
    if (!place.manual) {
      bySubscription[place.subId].push_back(at);
      continue;
    }
    anyManual = true;
    const auto known = place.manualGroupId ? byManualGroup.find(*place.manualGroupId) : byManualGroup.end();
    (known == byManualGroup.end() ? ungrouped : known->second).push_back(at);
  }

  std::unordered_map<std::int64_t, ServerList> manualLists;
  // The position vectors are moved out, so byManualGroup holds nothing of use after this loop.
  for (auto& [id, rows] : byManualGroup) manualLists.emplace(id, servers.withPositions(std::move(rows)));

  std::vector<ServerGroup> out;
  // Once a manual group exists the ungrouped one is offered too, even with no rows.
  if (anyManual || !manualGroups.empty()) {
    ServerGroup group;
    group.id = kUngroupedGroupId;
    group.name = texts.manualGroupUngrouped();
    group.rows = servers.withPositions(std::move(ungrouped));
    add(out, std::move(group), q);
  }
  for (const ManualServerGroupData& manual : manualGroups) {
    ServerGroup group;
    group.id = manualGroupKey(manual.id);
    group.name = manual.name;
    group.manualGroupId = manual.id;
    group.rows = manualLists.at(manual.id);
    add(out, std::move(group), q);
  }
  const auto& sources = catalog_.sourcesById();
  // Only subscriptions met during the walk are in the map, so one without servers gets no group.
  for (auto& [id, rows] : bySubscription) {
    ServerGroup group;
    group.id = subscriptionGroupKey(id);
    const auto it = sources.constFind(id);
    if (it != sources.constEnd()) group.source = *it;
    group.name = group.source ? group.source->name : texts.prototypeManualAdditions();
    group.selection = ServerSelection::source(id);
    group.rows = servers.withPositions(std::move(rows));
    add(out, std::move(group), q);
  }
  return out;
}

}  // namespace tovik
