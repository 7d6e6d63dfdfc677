#pragma once

// Every change to the arrangement of manual servers: groups created, renamed, reordered and
// dissolved, servers moved into a group or out of all groups, and reordered. Each change is
// one transaction whose checks (against what the screen showed) run before its first write,
// and is tracked by one process-wide tracker that data clearing pauses.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "service/shared/in_flight_operations/in_flight_operations.h"

namespace tovik {

class AppDatabase;

inline constexpr const char* kGroupNameRequired = "Group name is required";
inline constexpr const char* kGroupGone = "Manual group no longer exists";
inline constexpr const char* kManualServersChanged = "Manual servers changed";
inline constexpr const char* kGroupMembersChanged = "Group members changed; reload the order";

class ManualServerGroupService {
 public:
  // The process-wide database when none is given.
  ManualServerGroupService();
  explicit ManualServerGroupService(AppDatabase& database) : db_(&database) {}

  // The new group's id; it goes after the last group.
  QCoro::Task<std::int64_t> create(QString name);
  QCoro::Task<void> rename(std::int64_t id, QString name);
  // The members follow the ungrouped servers, in their old order; then the group is deleted.
  QCoro::Task<void> dissolve(std::int64_t id);
  // Into the target group, or out of every group when there is none.
  QCoro::Task<void> move(std::vector<std::int64_t> serverIds, std::optional<std::int64_t> target);
  QCoro::Task<void> reorderServers(std::vector<std::int64_t> shown, std::optional<std::int64_t> group,
                                   std::vector<std::int64_t> order);
  QCoro::Task<void> reorderGroups(std::vector<std::int64_t> shown, std::vector<std::int64_t> order);

  static QCoro::Task<void> pauseForDataClear();
  static void resumeAfterDataClear();

 private:
  static InFlightOperations& operations_();
  AppDatabase* db_;
};

}  // namespace tovik
