/*
 * Works out the selection's group and summary in two steps. selectionInputs() copies what is
 * needed from the holder, and readSelectionFacts() then uses those copies alone. It first resolves
 * the servers the selection stands for, from the running connection when there is one and
 * otherwise from the catalogue, then derives the group id, and last the title and detail.
 */
#include "pages/servers/browser/selection_facts.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/server_labels.h"
#include "service/servers/assets/server_asset_service.h"

namespace tovik {

namespace {

// `row` is the first of the named servers. It can be empty while `names` is not, when a connected
// server is no longer in the catalogue.
struct Shown {
  std::optional<CoreConfigData> row;
  QStringList names;
};

// Rows are handed out by value: the found row is a copy.
std::optional<CoreConfigData> rowById(const ServerCatalog& catalog, std::int64_t id) {
  // Ids are compared through idAt(), so only the matching row is made.
  const ServerList& servers = catalog.servers();
  for (std::size_t i = 0; i < servers.size(); ++i) {
    if (servers.idAt(i) == id) return servers[i];
  }
  return std::nullopt;
}

bool finalExitOf(const ConnectionSettings& settings, const CoreConfigData& row) {
  if (settings.trafficMode != TrafficMode::smart) return false;
  const std::optional<std::int64_t>& exit = settings.smart.finalExitId();
  return exit && *exit == row.id;
}

// The row and the names of the servers the stored selection stands for.
Shown shownSelection(const SelectionInputs& in) {
  Shown out;
  if (in.settings.expert) return out;
  const ServerCatalog& catalog = in.catalog;
  const ServerLabels names(catalog);
  const ConnectionView& view = in.view;
  // While connected, the running configuration decides, not the stored selection, which may differ
  // from it. Nothing falls through to the catalogue search, even when the runtime is absent or
  // expert.
  if (view.phase == ConnectionPhase::connected) {
    if (view.runtime && !view.runtime->configuration().connection.expert) {
      if (const auto& profile = view.runtime->profile()) {
        out.names << QString::fromStdString(profile->name);
        out.row = rowById(catalog, profile->id);
      } else {
        for (const RuntimeNode& node : view.runtime->entries()) out.names << QString::fromStdString(node.name);
        if (!view.runtime->entries().empty()) out.row = rowById(catalog, view.runtime->entries().front().id);
      }
    }
    return out;
  }
  const ServerSelection& selection = in.settings.selection;
  if (selection.kind == SelectionKind::server && selection.id) {
    const std::optional<CoreConfigData> row = rowById(catalog, *selection.id);
    // A selectable server of this type is taken as it is, without the eligibility, health and
    // entry count checks below.
    if (row && catalog.display(*row).type == QLatin1String("Remnawave") && catalog.selectable(*row)) {
      out.row = row;
      out.names << names.serverName(*row);
      return out;
    }
  }
  const std::int64_t n = in.entries;
  // By latency, id and place in the list: rows are made on request, so none is held here.
  std::vector<std::tuple<std::int64_t, std::int64_t, std::size_t>> candidates;
  const ServerList& servers = catalog.servers();
  for (std::size_t at = 0; at < servers.size(); ++at) {
    const CoreConfigData row = servers[at];
    const bool match = selection.kind == SelectionKind::automatic ||
                       (selection.kind == SelectionKind::source && selection.id && row.subId == *selection.id) ||
                       (selection.kind == SelectionKind::server && selection.id && row.id == *selection.id);
    // The smart mode's final exit cannot be an entry, so it is left out here even when it is the
    // selected server.
    if (!match || finalExitOf(in.settings, row) || !catalog.outboundEligible(row) ||
        !ServerAssetService::healthy(row) || !catalog.selectable(row)) {
      continue;
    }
    candidates.emplace_back(row.delay, row.id, at);
  }
  // Too few candidates give no names at all, not a partial list. Only the first n need sorting:
  // with n = 2 and (delay, id) pairs (45, 7), (80, 1), (45, 3), the names are those of ids 3 and
  // 7, and `row` is id 3.
  if (n >= 1 && static_cast<std::int64_t>(candidates.size()) >= n) {
    std::partial_sort(candidates.begin(), candidates.begin() + n, candidates.end());
    out.row = servers[std::get<2>(candidates.front())];
    for (std::int64_t i = 0; i < n; ++i) {
      out.names << names.serverName(servers[std::get<2>(candidates[static_cast<std::size_t>(i)])]);
    }
  }
  return out;
}

}  // namespace

SelectionInputs selectionInputs(const ServersController& controller) {
  const ServersPageState& s = controller.state();
  SelectionInputs in{s.catalog, s.configuration.connection, s.connectionView, 0, workerTexts(controller.texts())};
  // Counted here because the reader has no access to the controller.
  in.entries = controller.entryCount(s.configuration.connection.selection);
  return in;
}

SelectionFacts readSelectionFacts(const SelectionInputs& in) {
  SelectionFacts facts;
  const AppLocalizations& texts = *in.texts;
  const ServerSelection& selection = in.settings.selection;
  Shown shown = shownSelection(in);

  // The group of the selection.
  std::optional<std::int64_t> candidate;
  // A selected source names its group by itself, even when none of its servers can be used.
  // Otherwise the resolved row decides, and the running profile stands in when its row has left
  // the catalogue.
  if (selection.kind == SelectionKind::source) {
    candidate = selection.id;
  } else if (shown.row) {
    candidate = shown.row->subId;
  } else if (in.view.runtime && in.view.runtime->profile()) {
    candidate = in.view.runtime->profile()->sourceId;
  }
  // Source id 0 means manually added servers, whose group only the row can tell. Source 12 gives
  // the key of subscription 12; source 0 gives the key of manual group 5 if the row is in it, or
  // the ungrouped id if it is in none. Without a row, source 0 leaves the group unset.
  if (candidate && *candidate != 0) {
    facts.groupId = subscriptionGroupKey(*candidate);
  } else if (candidate && shown.row) {
    facts.groupId = shown.row->manualGroupId ? manualGroupKey(*shown.row->manualGroupId) : kUngroupedGroupId;
  }

  // The "Current selection" block.
  if (in.settings.expert || selection.kind == SelectionKind::automatic) return facts;
  // Lets a stored server that cannot be used now still show its name. It comes after the group was
  // chosen, so it has no effect on `groupId`.
  if (!shown.row && selection.id) shown.row = rowById(in.catalog, *selection.id);
  const ServerLabels labels(in.catalog);
  SelectionSummary summary;
  if (selection.kind == SelectionKind::server) {
    if (!shown.names.isEmpty()) {
      summary.title = shown.names.front();
    } else if (shown.row) {
      summary.title = labels.serverName(*shown.row);
    } else {
      summary.title = texts.prototypeTemporarilyUnavailable();
    }
    summary.detail = shown.row ? ServerGroups(in.catalog, QString()).sourceName(texts, *shown.row) : QString();
  } else {
    const std::int64_t id = selection.id.value_or(0);
    if (id == 0) {
      summary.title = texts.prototypeManualAdditions();
    } else {
      const auto& sources = in.catalog.sourcesById();
      // A source that is gone from the catalogue keeps its block, with the unavailable text as
      // title.
      const auto it = sources.constFind(id);
      summary.title = it != sources.constEnd() ? it->name : texts.prototypeTemporarilyUnavailable();
    }
    summary.detail = texts.prototypeAutomaticSelection();
    // Two entries A and B make the detail end in " · A + B".
    if (!shown.names.isEmpty()) summary.detail += QStringLiteral(" · ") + shown.names.join(QStringLiteral(" + "));
  }
  facts.summary = summary;
  return facts;
}

}  // namespace tovik
