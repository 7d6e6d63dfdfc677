#include "pages/servers/browser/selection_facts.h"

#include <algorithm>

#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/server_labels.h"
#include "service/servers/assets/server_asset_service.h"

namespace tovik {

namespace {

struct Shown {
  const CoreConfigData* row = nullptr;
  QStringList names;
};

const CoreConfigData* rowById(const ServerCatalog& catalog, std::int64_t id) {
  for (const CoreConfigData& row : catalog.servers()) {
    if (row.id == id) return &row;
  }
  return nullptr;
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
    const CoreConfigData* row = rowById(catalog, *selection.id);
    if (row && catalog.display(*row).type == QLatin1String("Remnawave") && catalog.selectable(*row)) {
      out.row = row;
      out.names << names.serverName(*row);
      return out;
    }
  }
  const std::int64_t n = in.entries;
  std::vector<const CoreConfigData*> candidates;
  for (const CoreConfigData& row : catalog.servers()) {
    const bool match = selection.kind == SelectionKind::automatic ||
                       (selection.kind == SelectionKind::source && selection.id && row.subId == *selection.id) ||
                       (selection.kind == SelectionKind::server && selection.id && row.id == *selection.id);
    if (!match || finalExitOf(in.settings, row) || !catalog.outboundEligible(row) ||
        !ServerAssetService::healthy(row) || !catalog.selectable(row)) {
      continue;
    }
    candidates.push_back(&row);
  }
  if (n >= 1 && static_cast<std::int64_t>(candidates.size()) >= n) {
    const auto better = [](const CoreConfigData* a, const CoreConfigData* b) {
      return a->delay != b->delay ? a->delay < b->delay : a->id < b->id;
    };
    std::partial_sort(candidates.begin(), candidates.begin() + n, candidates.end(), better);
    out.row = candidates.front();
    for (std::int64_t i = 0; i < n; ++i) out.names << names.serverName(*candidates[static_cast<std::size_t>(i)]);
  }
  return out;
}

}  // namespace

SelectionInputs selectionInputs(const ServersController& controller) {
  const ServersPageState& s = controller.state();
  SelectionInputs in{s.catalog, s.configuration.connection, s.connectionView, 0, workerTexts(controller.texts())};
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
  if (selection.kind == SelectionKind::source) {
    candidate = selection.id;
  } else if (shown.row) {
    candidate = shown.row->subId;
  } else if (in.view.runtime && in.view.runtime->profile()) {
    candidate = in.view.runtime->profile()->sourceId;
  }
  if (candidate && *candidate != 0) {
    facts.groupId = subscriptionGroupKey(*candidate);
  } else if (candidate && shown.row) {
    facts.groupId = shown.row->manualGroupId ? manualGroupKey(*shown.row->manualGroupId) : kUngroupedGroupId;
  }

  // The "Current selection" block.
  if (in.settings.expert || selection.kind == SelectionKind::automatic) return facts;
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
    summary.detail = shown.row ? ServerGroups(in.catalog, {}, QString()).sourceName(texts, *shown.row) : QString();
  } else {
    const std::int64_t id = selection.id.value_or(0);
    if (id == 0) {
      summary.title = texts.prototypeManualAdditions();
    } else {
      const auto& sources = in.catalog.sourcesById();
      const auto it = sources.constFind(id);
      summary.title = it != sources.constEnd() ? it->name : texts.prototypeTemporarilyUnavailable();
    }
    summary.detail = texts.prototypeAutomaticSelection();
    if (!shown.names.isEmpty()) summary.detail += QStringLiteral(" · ") + shown.names.join(QStringLiteral(" + "));
  }
  facts.summary = summary;
  return facts;
}

}  // namespace tovik
