#pragma once

// Keeps the last ordinary selection (automatic, an own source or one ordinary server) in the
// connection settings, so that the user can return to it after using a provider profile.

#include <QCoroTask>
#include <optional>

#include "core/db/sql_executor.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/runtime/connection_runtime.h"

namespace tovik {

class OrdinaryPlanService {
 public:
  explicit OrdinaryPlanService(SqlExecutor& database) : db_(database) {}

  // The configuration to apply: next, with its remembered ordinary selection brought up to date.
  QCoro::Task<ConnectionConfiguration> retain(ConnectionConfiguration stored, ConnectionConfiguration next);

  // Whether the running connection, or else the selected server, is a provider profile.
  static QCoro::Task<bool> usesProviderConfiguration(SqlExecutor& database, ConnectionSettings settings,
                                                     std::optional<ConnectionRuntime> runtime);

  QCoro::Task<bool> ordinary(ServerSelection selection);
  QCoro::Task<bool> provider(ServerSelection selection);

 private:
  SqlExecutor& db_;
};

}  // namespace tovik
