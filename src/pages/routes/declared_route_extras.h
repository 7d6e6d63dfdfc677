#pragma once

// The extras of the routes whose screens are not built yet. The route table declares each
// route's extra type before its screen exists, so a location with a wrong extra already shows
// the invalid-route page. A screen, once built, moves its extra into its own folder next to its
// page and registers it there (the share page's `SharePageParams` is the example); the records
// left here without members get their fields from their screens.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "service/advanced/policy_editor/policy_editor_draft.h"
#include "service/connect/routing/custom/routing_rule_state.h"

namespace tovik {

class ServersController;

// What the details pages ask of the servers screen that opened them (its source and server
// actions); declared with the details pages.
struct ServerDetailActions;

// A subscription's details page: the servers screen's state holder it draws from, the
// subscription's id and the screen's actions.
struct ServerSourceParams {
  ServersController* servers = nullptr;
  std::int64_t id = 0;
  std::shared_ptr<const ServerDetailActions> actions;
};
// A server's details page: the state holder, the server row's id, whether the page may lead on
// to the server's subscription (false when the subscription's page opened it) and the actions.
struct ServerResourceParams {
  ServersController* servers = nullptr;
  std::int64_t id = 0;
  bool showSource = true;
  std::shared_ptr<const ServerDetailActions> actions;
};
// A group's page: the servers page's state holder it borrows and the group's id.
struct ServerGroupParams {
  ServersController* controller = nullptr;
  QString groupId;
};
// The subscription editor: the subscription's id.
struct SubscriptionEditParams {
  std::int64_t id = 0;
};

// The log viewer: its title and the absolute path of one core log file.
struct LogFileViewerParams {
  QString title;
  QString path;
};
// The configuration viewer: its title and the configuration text it shows.
struct ConfigFileViewerParams {
  QString title;
  QString text;
};

// The servers page's state holder, handed to the manual groups page.
struct ServerManualGroupsParams {
  ServersController* servers = nullptr;
};

// A tunnel detail page (DNS, network, the platforms' VPN pages, the outbound interface): the
// policy draft it edits.
struct TunnelDetailParams {
  PolicyEditorDraft draft;
};

// The Android app list: the filter text and the chosen packages.
struct AndroidAppsParams {
  QString filter;
  QStringList packages;
};

// A stored row to open: a routing-data file, a server in the editor.
struct RoutingDataFileParams {
  std::int64_t id = 0;
};
struct ServerEditorParams {
  std::int64_t id = 0;
};

// The custom routing page: the document to open, none for a new one.
struct CustomRoutingParams {
  std::optional<std::int64_t> id;
};

// The import page: the text to import (a link, a subscription address, a configuration).
struct ServersImportParams {
  QString text;
  bool fromLink = false;  // an application link brought it
};

// The direct regions page: the region codes chosen so far.
struct DirectRegionsParams {
  QStringList regions;
};

// The final-exit picker: the exit chosen so far (none: no additional exit) and the servers that
// already carry the traffic in, which cannot be the exit.
struct ServerExitPickerParams {
  std::optional<std::int64_t> finalExitId;
  std::vector<std::int64_t> entryIds;
};

// The custom rule page: the rule to edit, none for a new rule.
struct CustomRuleParams {
  std::optional<RoutingRuleState> rule;
};

}  // namespace tovik
