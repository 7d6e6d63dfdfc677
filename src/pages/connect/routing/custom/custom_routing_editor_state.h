#pragma once

// What the custom routing editor shows: the route as loaded (none until a load succeeded), the
// stored routes for the name rule and the count, the edited values, the highlighted rule, the
// running operations and the error line.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/db/routing_profile_row.h"
#include "core/tools/json.h"
#include "service/connect/routing/custom/editor/custom_routing_editor_service.h"
#include "service/connect/routing/custom/routing_rule_state.h"
#include "service/connect/routing/routing_dns_settings.h"
#include "service/connect/routing/routing_selection_settings.h"
#include "service/connect/routing/routing_sniffing_settings.h"

namespace tovik {

struct CustomRoutingEditorState {
  std::optional<CustomRoutingEditorDraft> original;
  std::vector<RoutingProfileData> profiles;
  QString name;  // as typed, untrimmed
  std::vector<RoutingRuleState> rules;
  // One identity per rule, in the rules' order; it follows its rule when rules move.
  std::vector<std::uint64_t> ruleKeys;
  std::optional<std::uint64_t> selectedRuleKey;
  std::int64_t entryCount = 1;
  RoutingDnsSettings dns{};
  RoutingSniffingSettings sniffing{};
  RoutingSelectionSettings selection{};
  bool fakeDns = false;
  std::optional<Json> fragmentOutbound;
  bool processing = true;  // a load, save or delete runs
  bool transferBusy = false;
  bool saving = false;
  bool deleting = false;
  std::optional<QString> error;

  // Edits and rule operations wait while a load, save or delete, or an import or export, runs.
  bool editingBlocked() const { return processing || transferBusy || deleting; }
  // The position of the highlighted rule.
  std::optional<std::size_t> selectedIndex() const;

  bool operator==(const CustomRoutingEditorState& other) const;
};

}  // namespace tovik
