#pragma once

// Access to the subscription table, and the removal of the server rows a subscription owns
// (outbound and provider rows; raw rows are never removed with a subscription).

#include <QCoroTask>
#include <QSet>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/query_watch.h"
#include "core/db/sql_executor.h"
#include "core/db/subscription_row.h"

namespace tovik {

class SubscriptionDao {
 public:
  explicit SubscriptionDao(SqlExecutor& executor) : ex_(executor) {}

  // Whether a server row of this type belongs to its subscription (outbounds and provider rows):
  // the rows a refresh replaces and the subscription's removal deletes.
  static bool ownsType(const QString& type);

  QCoro::Task<std::optional<SubscriptionData>> searchRow(std::int64_t id);
  QCoro::Task<std::vector<SubscriptionData>> allRows();
  std::unique_ptr<QueryWatch<std::vector<SubscriptionData>>> allRowsStream(QObject* parent = nullptr);
  QCoro::Task<std::int64_t> insertRow(SubscriptionCompanion row);
  // Writes every column but the key into the row with the same id.
  QCoro::Task<bool> updateRow(SubscriptionData row);
  // Writes only the provider-appearance flag, so that nothing else of a row read earlier is
  // written back; false when the subscription is gone.
  QCoro::Task<bool> setAppearanceEnabled(std::int64_t id, bool enabled);
  // Whether another subscription (not `excludingId`) has exactly this URL.
  QCoro::Task<bool> urlExists(QString url, std::optional<std::int64_t> excludingId = std::nullopt);
  // Deletes the subscription's non-favourite outbound and provider rows, except the kept ids.
  QCoro::Task<std::int64_t> deleteConfigs(std::int64_t subId, QSet<std::int64_t> keepIds);
  // Deletes the subscription and, when it existed, all its outbound and provider rows.
  QCoro::Task<std::int64_t> deleteRow(std::int64_t id);
  // Deletes every subscription row; server rows stay.
  QCoro::Task<std::int64_t> clear();

 private:
  SqlExecutor& ex_;
};

}  // namespace tovik
