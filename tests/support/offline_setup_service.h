#pragma once

// The first-run setup service's dependencies for window tests: the real database, with the
// outside world replaced (storage is prepared, routing data installed, the given interfaces
// listed, one region installed, and a region suggestion that nothing answers).

#include <QUrl>
#include <string>
#include <utility>
#include <vector>

#include "service/manager/setup/setup_service.h"

namespace tovik::test {

inline SetupService::Dependencies offlineSetupDependencies(AppDatabase& database, ConnectionPlatform platform,
                                                           std::vector<OutboundInterfaceOption> interfaces) {
  SetupService::Dependencies deps;
  deps.platform = platform;
  deps.database = &database;
  deps.prepareStorage = []() -> QCoro::Task<bool> { co_return false; };
  deps.installRoutingData = [](bool) -> QCoro::Task<void> { co_return; };
  deps.listInterfaces = [interfaces = std::move(interfaces)]() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
    std::vector<OutboundInterfaceOption> listed = interfaces;
    co_return listed;
  };
  deps.listRegionCodes = []() -> QCoro::Task<std::vector<std::string>> { co_return std::vector<std::string>{"IR"}; };
  // Nothing listens there: the suggestion gives up at once.
  deps.geolocationUrl = QUrl(QStringLiteral("http://127.0.0.1:9/"));
  return deps;
}

}  // namespace tovik::test
