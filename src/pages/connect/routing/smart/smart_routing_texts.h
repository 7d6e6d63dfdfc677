#pragma once

// The numbers and sentences of the smart routing editor, made from the options being edited and
// what the last load read: the entry count in force, the Direct, VPN and Block preview lines, the
// count of direct rules and the summary of the direct regions.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/xray_routing.h"
#include "l10n/app_localizations.h"
#include "service/connect/routing/region_catalog.h"
#include "service/connect/server_selection.h"
#include "service/connect/smart_routing_settings.h"

namespace tovik {

// A single chosen server is the only entry; otherwise the options' entry count.
std::int64_t effectiveEntryCount(const std::optional<ServerSelection>& storedSelection,
                                 const SmartRoutingSettings& draft);

// The smart rules whose outbound tag is `tag`.
std::vector<XrayRoutingRule> smartRulesFor(const SmartRoutingSettings& draft, const RegionCatalog& catalog,
                                           const std::string& tag);

// What goes direct, joined by " / "; "None" when nothing does. `catalog`: none before a load.
QString directPreview(const AppLocalizations& texts, const SmartRoutingSettings& draft, const RegionCatalog* catalog);

// The path of VPN traffic: the selection, then " → " and the final exit when one is set.
QString vpnPath(const AppLocalizations& texts, const ServerSelection& selection,
                const std::optional<QString>& selectionName, std::int64_t entryCount,
                const std::optional<std::int64_t>& finalExitId, const std::optional<QString>& finalExitName);

QString blockPreview(const AppLocalizations& texts, bool hasBlockRules);

// The names of the direct regions: "No direct regions", one or two names joined by " · ", or
// the first and how many more.
QString regionsSummary(const AppLocalizations& texts, const std::vector<std::string>& regions);

}  // namespace tovik
