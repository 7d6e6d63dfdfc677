#pragma once

// The tunnel pane's detail pages, in the pane's order, and the routed page each one opens.

#include "pages/routes/app_page_destination.h"
#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"

namespace tovik {

enum class TunnelDestination { dns, network, apple, android, windows, interface };

inline constexpr TunnelDestination kTunnelDestinations[] = {TunnelDestination::dns,     TunnelDestination::network,
                                                            TunnelDestination::apple,   TunnelDestination::android,
                                                            TunnelDestination::windows, TunnelDestination::interface};

// "dns", "network", ... (the rows' control keys end with it).
const char* tunnelDestinationName(TunnelDestination destination);

AppPageDestination tunnelDetailDestination(TunnelDestination destination);

// A detail page takes the draft and closes with true after a save.
inline PageRoute<TunnelDetailParams, bool> tunnelDetailRoute(TunnelDestination destination) {
  return pageRoute<TunnelDetailParams, bool>(tunnelDetailDestination(destination));
}

// The Android app picker: the scope and the chosen packages in, the new choice out.
inline PageRoute<AndroidAppsParams, QStringList> androidAppsRoute() {
  return pageRoute<AndroidAppsParams, QStringList>(AppPageDestination::androidApps);
}

// The Apple Wi-Fi rules page, opened from the Apple system VPN page.
inline PageRoute<TunnelDetailParams, bool> appleWifiRoute() {
  return pageRoute<TunnelDetailParams, bool>(AppPageDestination::appleWifi);
}

}  // namespace tovik
