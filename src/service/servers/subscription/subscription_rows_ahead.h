#pragma once

// The stored rows a refresh replaces, read while its new rows are still downloaded and made:
// the database worker is idle then, and the replacement need not wait for the read. The
// replacement takes them only when the database file has not changed since they were read
// (CoreConfigDao::rowsBySubId checks inside its transaction), and reads them itself otherwise.

#include <QCoroTask>
#include <cstdint>
#include <memory>

#include "core/async/completion.h"
#include "core/db/core_config_dao.h"
#include "core/db/sql_executor.h"

namespace tovik {

class SubscriptionRowsAhead {
 public:
  using Snapshot = CoreConfigDao::OwnerSnapshot;

  // Queues the read at once, on the database itself: a transaction started later (the
  // replacement's) finds it done.
  static std::shared_ptr<SubscriptionRowsAhead> start(SqlExecutor& db, std::int64_t subId);

  // The rows once their read ended; none when it failed.
  QCoro::Task<std::shared_ptr<const Snapshot>> taken();

 private:
  static QCoro::Task<void> read_(SqlExecutor& db, std::int64_t subId, std::shared_ptr<SubscriptionRowsAhead> self);

  std::shared_ptr<Completion> done_ = Completion::create();
  std::shared_ptr<const Snapshot> snapshot_;
};

}  // namespace tovik
