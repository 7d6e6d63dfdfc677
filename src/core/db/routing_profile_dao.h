#pragma once

// Access to the routing_profile table: the custom routing profiles, at most three (checked on
// insert, in the same transaction as the insert).

#include <QCoroTask>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/query_watch.h"
#include "core/db/routing_profile_row.h"
#include "core/db/sql_executor.h"

namespace tovik {

class RoutingProfileDao {
 public:
  static constexpr int maximumProfiles = 3;

  explicit RoutingProfileDao(SqlExecutor& executor) : ex_(executor) {}

  QCoro::Task<std::optional<RoutingProfileData>> searchRow(std::int64_t id);
  QCoro::Task<std::vector<RoutingProfileData>> allRows();
  std::unique_ptr<QueryWatch<std::vector<RoutingProfileData>>> allRowsStream(QObject* parent = nullptr);
  QCoro::Task<std::int64_t> insertRow(RoutingProfileCompanion row);
  QCoro::Task<bool> updateRow(RoutingProfileData row);
  QCoro::Task<std::int64_t> deleteRow(std::int64_t id);
  QCoro::Task<std::int64_t> clear();

 private:
  SqlExecutor& ex_;
};

}  // namespace tovik
