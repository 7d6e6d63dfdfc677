/*
 * Pairs a complete state with a change that has an optional for each of its fields. Publishers
 * name just the fields they want to alter, and copyWith merges them into a new state, so the rest
 * carries over unchanged.
 */
#pragma once

// The application-wide display settings and transient flags, as one immutable value.

#include <QMetaType>
#include <cstdint>
#include <map>
#include <optional>

#include "service/shared/event_bus/app_update_info.h"
#include "service/shared/event_bus/brand_state.h"
#include "service/shared/event_bus/connect_button_scale.h"
#include "service/shared/event_bus/language_code.h"
#include "service/shared/event_bus/latency_display.h"
#include "service/shared/event_bus/ping_failures.h"
#include "service/shared/event_bus/server_sort_order.h"
#include "service/shared/event_bus/theme_code.h"

namespace tovik {

struct AppEventBusStateChange;

struct AppEventBusState {
  bool pinging = false;
  bool downloading = false;
  std::optional<AppUpdateInfo> appUpdateInfo;
  ThemeCode themeCode = ThemeCode::system;
  LanguageCode languageCode = LanguageCode::system;
  ServerSortOrder serverSort = ServerSortOrder::defaultOrder;
  LatencyDisplay latencyDisplay = LatencyDisplay::milliseconds;
  int connectButtonScale = ConnectButtonScale::kDefault;
  bool compactHomeLayout = false;
  PingFailures pingFailures;  // server row id to its failed probe
  BrandState brand;

  // A copy with the given fields replaced; clearAppUpdateInfo removes the update information
  // whatever else is given.
  AppEventBusState copyWith(const AppEventBusStateChange& change) const;

  // Compares all fields, including the failure map and the brand; a field added later is covered
  // automatically, provided its type has an equality operator.
  friend bool operator==(const AppEventBusState&, const AppEventBusState&) = default;
};

// An empty optional keeps the current value. Designated initialisers must name the fields in the
// order declared here, so reordering them can break callers.
struct AppEventBusStateChange {
  std::optional<bool> pinging = std::nullopt;
  std::optional<bool> downloading = std::nullopt;
  std::optional<AppUpdateInfo> appUpdateInfo = std::nullopt;
  std::optional<ThemeCode> themeCode = std::nullopt;
  std::optional<LanguageCode> languageCode = std::nullopt;
  std::optional<ServerSortOrder> serverSort = std::nullopt;
  std::optional<LatencyDisplay> latencyDisplay = std::nullopt;
  std::optional<int> connectButtonScale = std::nullopt;
  std::optional<bool> compactHomeLayout = std::nullopt;
  std::optional<PingFailures> pingFailures = std::nullopt;
  std::optional<BrandState> brand = std::nullopt;
  // Needed because an empty appUpdateInfo already means "keep".
  bool clearAppUpdateInfo = false;
};

}  // namespace tovik

// Has to stand outside the namespace and after the complete type.
Q_DECLARE_METATYPE(tovik::AppEventBusState)
