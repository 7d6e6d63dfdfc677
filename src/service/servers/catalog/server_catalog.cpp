#include "service/servers/catalog/server_catalog.h"

#include <algorithm>
#include <mutex>
#include <tuple>

#include "service/servers/outbound/outbound_rows.h"

namespace tovik {

struct ServerCatalog::State {
  std::vector<CoreConfigData> rows;
  std::vector<ServerDisplay> displays;   // parallel to rows
  std::vector<std::size_t> fingerprints; // of each row's stored document, parallel to rows
  std::vector<std::pair<std::int64_t, std::size_t>> byId;  // id and position, by id
  std::vector<SubscriptionData> sources;
  QHash<std::int64_t, SubscriptionData> sourcesById;
  std::vector<ManualServerGroupData> manualGroups;
  ServerSortOrder sortOrder = ServerSortOrder::defaultOrder;

  mutable std::once_flag serversOnce;
  mutable std::vector<CoreConfigData> servers;

  void index() {
    byId.clear();
    byId.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) byId.emplace_back(rows[i].id, i);
    if (!std::is_sorted(byId.begin(), byId.end())) std::sort(byId.begin(), byId.end());
  }
  void indexSources() {
    sourcesById.clear();
    for (const SubscriptionData& source : sources) sourcesById.insert(source.id, source);
  }
  std::optional<std::size_t> positionOf(std::int64_t id) const {
    const auto it = std::lower_bound(byId.begin(), byId.end(), std::make_pair(id, std::size_t{0}));
    if (it == byId.end() || it->first != id) return std::nullopt;
    return it->second;
  }
};

namespace {

std::size_t fingerprint(const std::optional<QString>& data) { return data ? qHash(*data, 0x9e3779b9u) | 1u : 0u; }

// The display of a new row: the old one when its type, name and document are unchanged.
ServerDisplay displayFor(const CoreConfigData& row, std::size_t print, const CoreConfigData* old,
                         const ServerDisplay* oldDisplay, std::size_t oldPrint) {
  if (old && oldDisplay && old->type == row.type && old->name == row.name && oldPrint == print) return *oldDisplay;
  return ServerDisplay::fromRow(row);
}

int delayCategory(const CoreConfigData& row) {
  if (row.type != QLatin1String("outbound")) return 3;
  if (isMeasuredDelay(row.delay)) return 0;
  if (row.delay == kDelayNotTested) return 1;
  return 2;
}

}  // namespace

ServerCatalog::ServerCatalog(std::shared_ptr<const State> state) : state_(std::move(state)) {}

ServerCatalog::ServerCatalog(std::vector<CoreConfigData> servers, std::vector<SubscriptionData> sources,
                             std::vector<ManualServerGroupData> manualGroups, ServerSortOrder sortOrder) {
  auto state = std::make_shared<State>();
  state->rows = std::move(servers);
  state->displays.reserve(state->rows.size());
  state->fingerprints.reserve(state->rows.size());
  for (CoreConfigData& row : state->rows) {
    state->displays.push_back(ServerDisplay::fromRow(row));
    state->fingerprints.push_back(fingerprint(row.data));
    row.data.reset();
  }
  state->index();
  state->sources = std::move(sources);
  state->indexSources();
  state->manualGroups = std::move(manualGroups);
  state->sortOrder = sortOrder;
  state_ = std::move(state);
}

ServerCatalog ServerCatalog::copyWith(std::optional<std::vector<CoreConfigData>> servers,
                                      std::optional<std::vector<SubscriptionData>> sources,
                                      std::optional<std::vector<ManualServerGroupData>> manualGroups,
                                      std::optional<ServerSortOrder> sortOrder) const {
  auto next = std::make_shared<State>();
  if (servers) {
    next->rows = std::move(*servers);
    next->displays.reserve(next->rows.size());
    next->fingerprints.reserve(next->rows.size());
    for (CoreConfigData& row : next->rows) {
      const std::size_t print = fingerprint(row.data);
      const auto old = state_->positionOf(row.id);
      next->displays.push_back(old ? displayFor(row, print, &state_->rows[*old], &state_->displays[*old],
                                                state_->fingerprints[*old])
                                   : ServerDisplay::fromRow(row));
      next->fingerprints.push_back(print);
      row.data.reset();
    }
    next->index();
  } else {
    next->rows = state_->rows;
    next->displays = state_->displays;
    next->fingerprints = state_->fingerprints;
    next->byId = state_->byId;
  }
  next->sources = sources ? std::move(*sources) : state_->sources;
  if (sources) {
    next->indexSources();
  } else {
    next->sourcesById = state_->sourcesById;
  }
  next->manualGroups = manualGroups ? std::move(*manualGroups) : state_->manualGroups;
  next->sortOrder = sortOrder.value_or(state_->sortOrder);
  return ServerCatalog(std::move(next));
}

ServerCatalog ServerCatalog::withChangedRows(std::vector<CoreConfigData> changed,
                                             const std::vector<std::int64_t>& removed) const {
  std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  std::vector<std::int64_t> gone = removed;
  std::sort(gone.begin(), gone.end());
  const State& base = *state_;
  auto next = std::make_shared<State>();
  const std::size_t expected = base.rows.size() + changed.size();
  next->rows.reserve(expected);
  next->displays.reserve(expected);
  next->fingerprints.reserve(expected);
  std::size_t c = 0;
  std::size_t g = 0;
  const auto addChanged = [&](CoreConfigData& row, const std::size_t* oldAt) {
    const std::size_t print = fingerprint(row.data);
    next->displays.push_back(oldAt ? displayFor(row, print, &base.rows[*oldAt], &base.displays[*oldAt],
                                                base.fingerprints[*oldAt])
                                   : ServerDisplay::fromRow(row));
    next->fingerprints.push_back(print);
    row.data.reset();
    next->rows.push_back(std::move(row));
  };
  for (std::size_t i = 0; i < base.rows.size(); ++i) {
    const std::int64_t id = base.rows[i].id;
    while (c < changed.size() && changed[c].id < id) addChanged(changed[c++], nullptr);
    while (g < gone.size() && gone[g] < id) ++g;
    if (c < changed.size() && changed[c].id == id) {
      addChanged(changed[c++], &i);
      continue;
    }
    if (g < gone.size() && gone[g] == id) continue;
    next->rows.push_back(base.rows[i]);
    next->displays.push_back(base.displays[i]);
    next->fingerprints.push_back(base.fingerprints[i]);
  }
  while (c < changed.size()) addChanged(changed[c++], nullptr);
  next->index();
  next->sources = base.sources;
  next->sourcesById = base.sourcesById;
  next->manualGroups = base.manualGroups;
  next->sortOrder = base.sortOrder;
  return ServerCatalog(std::move(next));
}

ServerCatalog ServerCatalog::withServersFrom(const ServerCatalog& other) const {
  auto next = std::make_shared<State>();
  next->rows = other.state_->rows;
  next->displays = other.state_->displays;
  next->fingerprints = other.state_->fingerprints;
  next->byId = other.state_->byId;
  next->sources = state_->sources;
  next->sourcesById = state_->sourcesById;
  next->manualGroups = state_->manualGroups;
  next->sortOrder = state_->sortOrder;
  return ServerCatalog(std::move(next));
}

const std::vector<CoreConfigData>& ServerCatalog::rows() const { return state_->rows; }
const std::vector<SubscriptionData>& ServerCatalog::sources() const { return state_->sources; }
const std::vector<ManualServerGroupData>& ServerCatalog::manualGroups() const { return state_->manualGroups; }
ServerSortOrder ServerCatalog::sortOrder() const { return state_->sortOrder; }
const QHash<std::int64_t, SubscriptionData>& ServerCatalog::sourcesById() const { return state_->sourcesById; }

const ServerDisplay* ServerCatalog::displayOf(std::int64_t id) const {
  const auto at = state_->positionOf(id);
  return at ? &state_->displays[*at] : nullptr;
}

ServerDisplay ServerCatalog::display(const CoreConfigData& row) const {
  if (const ServerDisplay* known = displayOf(row.id)) return *known;
  return ServerDisplay::fromRow(row);
}

bool ServerCatalog::active(const CoreConfigData& row) const {
  const auto source = state_->sourcesById.constFind(row.subId);
  const bool known = source != state_->sourcesById.constEnd();
  if (row.type == QLatin1String("outbound")) return !known || source->mode == QLatin1String("appManaged");
  if (row.type == QLatin1String("Remnawave")) return known && source->mode == QLatin1String("providerManaged");
  return false;
}

bool ServerCatalog::selectable(const CoreConfigData& row) const { return active(row) && display(row).selectable; }

bool ServerCatalog::outboundEligible(const CoreConfigData& row) const {
  return row.type == QLatin1String("outbound") && selectable(row);
}

bool ServerCatalog::isManual(const CoreConfigData& row) {
  return row.type == QLatin1String("outbound") && row.subId == 0;
}

std::vector<ManualServerGroupData> ServerCatalog::orderedManualGroups() const {
  std::vector<ManualServerGroupData> groups = state_->manualGroups;
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return std::tie(a.sortOrder, a.id) < std::tie(b.sortOrder, b.id);
  });
  return groups;
}

const std::vector<CoreConfigData>& ServerCatalog::servers() const {
  std::call_once(state_->serversOnce, [this] {
    const State& s = *state_;
    std::vector<std::size_t> order;
    order.reserve(s.rows.size());
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
      if (active(s.rows[i])) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&s](std::size_t a, std::size_t b) { return s.rows[a].id < s.rows[b].id; });
    if (s.sortOrder == ServerSortOrder::name) {
      std::vector<std::pair<QString, std::size_t>> keyed;
      keyed.reserve(order.size());
      for (std::size_t i : order) keyed.emplace_back(s.displays[i].name.trimmed().toLower(), i);
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].second;
    } else if (s.sortOrder == ServerSortOrder::delay) {
      std::stable_sort(order.begin(), order.end(), [&s](std::size_t a, std::size_t b) {
        const int ca = delayCategory(s.rows[a]);
        const int cb = delayCategory(s.rows[b]);
        if (ca != cb) return ca < cb;
        return ca == 0 && s.rows[a].delay < s.rows[b].delay;
      });
    } else {
      // Manual rows fill, in manual order, the places that manual rows hold in id order.
      const auto groups = orderedManualGroups();
      QHash<std::int64_t, std::int64_t> groupPlace;
      for (std::size_t k = 0; k < groups.size(); ++k) groupPlace.insert(groups[k].id, static_cast<std::int64_t>(k) + 1);
      std::vector<std::size_t> manual;
      for (std::size_t i : order) {
        if (isManual(s.rows[i])) manual.push_back(i);
      }
      const auto groupKey = [&](const CoreConfigData& row) {
        return row.manualGroupId ? groupPlace.value(*row.manualGroupId, 0) : std::int64_t{0};
      };
      std::sort(manual.begin(), manual.end(), [&](std::size_t a, std::size_t b) {
        const CoreConfigData& x = s.rows[a];
        const CoreConfigData& y = s.rows[b];
        return std::make_tuple(groupKey(x), x.manualSortOrder, x.id) < std::make_tuple(groupKey(y), y.manualSortOrder, y.id);
      });
      std::size_t next = 0;
      for (std::size_t& i : order) {
        if (isManual(s.rows[i])) i = manual[next++];
      }
    }
    s.servers.reserve(order.size());
    for (std::size_t i : order) s.servers.push_back(s.rows[i]);
  });
  return state_->servers;
}

}  // namespace tovik
