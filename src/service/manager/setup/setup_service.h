#pragma once

// The first-run wizard's storage and look-ups: the stage derived from two preferences, the
// local preparation (database and routing data), the outbound interface choices, the region
// codes of the installed routing data, a region suggestion from an IP-geolocation service, and
// the final write of the choices into the stored connection configuration. It holds no state.

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/advanced/tunnel/outbound_interface_option.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/connection_platform.h"

namespace tovik {

class PreferencesKey;
class SqlExecutor;

enum class SetupStep { welcome, configuration, complete };

// The IP-geolocation service the region suggestion asks.
QUrl defaultSetupGeolocationUrl();

class SetupService {
 public:
  struct Dependencies {
    // Default: the running platform.
    std::optional<ConnectionPlatform> platform;
    // Default: the process-wide database.
    SqlExecutor* database = nullptr;
    // Opens the database; true on a first run. Default: StoragePreparation.
    std::function<QCoro::Task<bool>()> prepareStorage;
    // Installs the routing data. Default: the process-wide routing-data service.
    std::function<QCoro::Task<void>(bool resetOrphanedFiles)> installRoutingData;
    // The current interface choices. Default: the outbound interface query.
    std::function<QCoro::Task<std::vector<OutboundInterfaceOption>>()> listInterfaces;
    // The region codes of the installed routing data. Default: read from the routing-data index.
    std::function<QCoro::Task<std::vector<std::string>>()> listRegionCodes;
    // The IP-geolocation service answering GET "/" with {"country": "..."}.
    QUrl geolocationUrl = defaultSetupGeolocationUrl();
  };

  static ConnectionPlatform runningPlatform();

  explicit SetupService(PreferencesKey& preferences);
  SetupService(PreferencesKey& preferences, Dependencies dependencies);
  virtual ~SetupService() = default;

  ConnectionPlatform platform() const { return platform_; }

  virtual QCoro::Task<SetupStep> currentStep();
  virtual QCoro::Task<void> acceptPrivacy();
  virtual QCoro::Task<void> prepareLocal();
  virtual QCoro::Task<ConnectionConfiguration> configuration();
  virtual QCoro::Task<std::vector<std::string>> regionCodes();
  virtual QCoro::Task<std::vector<OutboundInterfaceOption>> interfaces();
  // Never fails: no answer, another status, an oversized or malformed body all give none.
  virtual QCoro::Task<std::optional<std::string>> suggestRegion();
  // Nothing is written when a check fails; the first run then stays not done.
  virtual QCoro::Task<void> finish(std::string interfaceName, std::optional<std::vector<std::string>> regions);

  static constexpr qint64 kMaxSuggestionBytes = 65'536;

 private:
  bool usesInterface() const;
  SqlExecutor& database() const;

  PreferencesKey& preferences_;
  ConnectionPlatform platform_;
  Dependencies deps_;
};

}  // namespace tovik
