#include "pages/connect/home_rows.h"

#include "pages/servers/rows/server_node_row.h"
#include "pages/servers/server_labels.h"

namespace tovik {

bool HomeRows::sameShape(const HomeRows& other) const {
  if (items.size() != other.items.size() || groups.size() != other.groups.size()) return false;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].id != other.groups[g].id || headerItem[g] != other.headerItem[g] || gapItem[g] != other.gapItem[g])
      return false;
  }
  return true;
}

int homeCardPadding(bool compact) { return compact ? 2 : 4; }

int homeCardSpacing(bool compact) { return compact ? 8 : 12; }

int homeEstimatedHeight(bool compact) { return serverRowMinimumHeight(true, compact); }

std::optional<int> homeFixedHeight(const HomeRows& rows, int index, bool compact) {
  const HomeRows::Item& item = rows.items[static_cast<std::size_t>(index)];
  if (item.kind != HomeRows::gapKind) return std::nullopt;
  const bool lastGroup = item.group + 1 == static_cast<int>(rows.groups.size());
  return homeCardPadding(compact) + 1 + (lastGroup ? 0 : homeCardSpacing(compact));
}

RowOffsets homeRowOffsets(const HomeRows& rows, bool compact) {
  RowOffsets offsets;
  const int estimate = homeEstimatedHeight(compact);
  offsets.reset(static_cast<int>(rows.items.size()),
                [&](int index) { return homeFixedHeight(rows, index, compact).value_or(estimate); });
  return offsets;
}

bool homeGroupCollapsed(const ServerGroup& group, const QSet<QString>& collapsed) {
  if (group.source && group.source->collapseLocked) return false;
  return collapsed.contains(group.id);
}

HomeRows buildHomeRows(const ServerCatalog& catalog, const QString& query, const QSet<QString>& collapsed,
                       const AppLocalizations& texts) {
  HomeRows out;
  out.catalog = catalog;
  out.query = query;
  out.collapsed = collapsed;
  out.locale = texts.localeName();
  out.groups = ServerGroups(catalog, query).groups(texts);
  out.headerItem.assign(out.groups.size(), 0);
  out.gapItem.assign(out.groups.size(), 0);
  std::size_t count = 0;
  for (const ServerGroup& group : out.groups)
    count += 2 + (homeGroupCollapsed(group, collapsed) ? 0 : group.visibleRows.size());
  out.items.reserve(count);
  for (std::size_t g = 0; g < out.groups.size(); ++g) {
    const ServerGroup& group = out.groups[g];
    out.headerItem[g] = static_cast<int>(out.items.size());
    out.items.push_back({HomeRows::headerKind, static_cast<int>(g), 0});
    if (!homeGroupCollapsed(group, collapsed)) {
      for (std::size_t r = 0; r < group.visibleRows.size(); ++r)
        out.items.push_back({HomeRows::rowKind, static_cast<int>(g), static_cast<int>(r)});
    }
    out.gapItem[g] = static_cast<int>(out.items.size());
    out.items.push_back({HomeRows::gapKind, static_cast<int>(g), 0});
  }
  return out;
}

QString homeGroupIdOf(const ServerCatalog& catalog, const CoreConfigData& row) {
  if (!ServerCatalog::isManual(row)) return subscriptionGroupKey(row.subId);
  if (row.manualGroupId) {
    for (const ManualServerGroupData& group : catalog.manualGroups()) {
      if (group.id == *row.manualGroupId) return manualGroupKey(group.id);
    }
  }
  return kUngroupedGroupId;
}

}  // namespace tovik
