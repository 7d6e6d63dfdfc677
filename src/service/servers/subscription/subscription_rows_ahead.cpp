#include "service/servers/subscription/subscription_rows_ahead.h"

#include <QDebug>
#include <utility>

#include "core/errors/failure_details.h"

namespace tovik {

std::shared_ptr<SubscriptionRowsAhead> SubscriptionRowsAhead::start(SqlExecutor& db, std::int64_t subId) {
  auto ahead = std::make_shared<SubscriptionRowsAhead>();
  // Runs up to its first wait here, which queues the read before anything issued after it.
  read_(db, subId, ahead);
  return ahead;
}

QCoro::Task<void> SubscriptionRowsAhead::read_(SqlExecutor& db, std::int64_t subId,
                                               std::shared_ptr<SubscriptionRowsAhead> self) {
  try {
    CoreConfigDao rows(db);
    Snapshot read = co_await rows.ownerSnapshot(subId);
    self->snapshot_ = std::make_shared<const Snapshot>(std::move(read));
  } catch (...) {
    // No snapshot: the replacement reads the rows itself, and meets whatever failed here on its own.
    qInfo().noquote() << "subscription rows read ahead failed:" << QString::fromStdString(currentFailureDetails());
  }
  self->done_->set();
}

QCoro::Task<std::shared_ptr<const SubscriptionRowsAhead::Snapshot>> SubscriptionRowsAhead::taken() {
  const std::shared_ptr<Completion> done = done_;
  co_await done->wait();
  std::shared_ptr<const Snapshot> snapshot = snapshot_;
  co_return snapshot;
}

}  // namespace tovik
