#pragma once

// The storage rules every writer of custom routes obeys (a trimmed name of 1 to 32 code
// points, unique ignoring case, at most three routes, no write over a row that changed since it
// was read, no change of kind), the write itself in one transaction, and the configuration the
// core tests a route with before it is used. It never touches the running connection.

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/db/routing_profile_row.h"
#include "core/db/sql_executor.h"
#include "service/connect/routing/routing_configuration.h"

namespace tovik {

class CustomRoutingService {
 public:
  using TestXray = std::function<QCoro::Task<std::string>(std::string)>;
  // Runs a body while no routing-data file changes.
  using FilesRunner = std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()>)>;

  // The database, or a transaction open on it (the write then joins it as a savepoint).
  explicit CustomRoutingService(SqlExecutor& database) : db_(database) {}

  // The stored row of the route (none for a new one) after every check, in the rules' order.
  QCoro::Task<std::optional<RoutingProfileData>> checkSave(std::shared_ptr<const RoutingConfiguration> configuration,
                                                           std::optional<RoutingProfileData> original);
  // Checks and writes in one transaction; the route's id (the new one after an insert).
  QCoro::Task<std::int64_t> save(std::shared_ptr<const RoutingConfiguration> configuration,
                                 std::optional<RoutingProfileData> original = std::nullopt);

  // Completes when the core accepts the route; AppFailure configuration "xrayValidation" with
  // the core's answer otherwise. `testXray` defaults to the core library's test and `withFiles`
  // to the routing-data file queue; a caller already holding that queue passes a runner that
  // runs the body at once.
  static QCoro::Task<void> validate(std::shared_ptr<const RoutingConfiguration> configuration, TestXray testXray = {},
                                    FilesRunner withFiles = {});
  // The configuration text the core tests.
  static std::string validationJson(const RoutingConfiguration& configuration);

 private:
  SqlExecutor& db_;
};

}  // namespace tovik
