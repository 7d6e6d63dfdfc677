#pragma once

// The routed pages of the window and the four branches of the shell. Screens name pages only
// through these values; the path segment of each is its name in lower case with a hyphen
// before each former capital letter ("serverFinalExitPicker" gives "server-final-exit-picker").

#include <QString>
#include <optional>
#include <span>

namespace tovik {

#define TOVIK_PAGE_DESTINATIONS(X)                                                                                    \
  X(connect)                                                                                                          \
  X(servers) X(advanced) X(routing) X(tunnel) X(xray) X(settings) X(serverResource) X(sourceDetails)                  \
      X(serverManualGroups) X(xrayDiagnostics) X(localApi) X(xrayLogs) X(lanProxy) X(serverDialing)                   \
          X(androidAutomation) X(tunnelDns) X(tunnelNetwork) X(appleVpn) X(appleWifi) X(androidVpn) X(androidApps)    \
              X(windowsVpn) X(outboundInterface) X(routingData) X(routingDataAdd) X(routingDataFile) X(serversImport) \
                  X(serverGroup) X(manualServerOrder) X(serverEditor) X(serverFinalExitPicker) X(rawEditor)           \
                      X(smartRouting) X(directRegions) X(customRouting) X(advancedRouting) X(customRule) X(share)     \
                          X(subscriptionEdit) X(ping) X(logFile) X(configFileViewer) X(autoUpdate) X(backup)          \
                              X(desktopSettings) X(theme) X(language) X(appUpdate) X(appIcon)

enum class AppPageDestination {
#define TOVIK_DESTINATION_VALUE(name) name,
  TOVIK_PAGE_DESTINATIONS(TOVIK_DESTINATION_VALUE)
#undef TOVIK_DESTINATION_VALUE
};

// Every value in declaration order (the 49 routed pages, then appIcon, which has no route here).
std::span<const AppPageDestination> allPageDestinations();

// The value's name as written in code ("serverFinalExitPicker").
QString pageDestinationName(AppPageDestination destination);
// The path segment ("server-final-exit-picker").
QString pageDestinationSegment(AppPageDestination destination);
// The value whose segment is `segment`, if any.
std::optional<AppPageDestination> pageDestinationFromSegment(const QString& segment);

enum class AppPrimaryDestination { connect, servers, advanced, settings };

std::span<const AppPrimaryDestination> allPrimaryDestinations();

// The branch's root page: the destination of the same name.
AppPageDestination primaryRootDestination(AppPrimaryDestination primary);
// "/" followed by the root page's segment.
QString primaryRootPath(AppPrimaryDestination primary);
// The value's name ("connect"); the branch navigator is labelled with it and "Branch".
QString primaryDestinationName(AppPrimaryDestination primary);

// The first branch, in order, whose root path equals `path` or begins `path` followed by "/";
// connect when none matches.
AppPrimaryDestination primaryDestinationFromPath(const QString& path);

}  // namespace tovik
