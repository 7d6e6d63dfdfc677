#pragma once

// The one owner of subscriptions: adding one (validation, duplicate check, first download, URL
// migration, one transaction for the row and its servers), refreshing one or all of them, the
// automatic pass over outdated ones, and saving, deleting and re-installing one. Operations on
// one subscription are ordered by update tokens: a save or delete takes a subscription over from
// a running refresh, which then writes nothing. Concurrent refreshes of one subscription share
// one run, and every operation is tracked so that data clearing can wait for it.

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/async/cancellation_signal.h"
#include "core/db/sql_executor.h"
#include "core/db/subscription_row.h"
#include "service/connect/connection_settings.h"
#include "service/servers/subscription/subscription_download.h"
#include "service/servers/subscription/subscription_input.h"
#include "service/servers/subscription/subscription_load_result.h"
#include "service/servers/subscription/subscription_results.h"
#include "service/shared/in_flight_operations/in_flight_operations.h"

namespace tovik {

class AppDatabase;
class SubscriptionRowsAhead;
class Transaction;

// The automatic-update settings the outdated pass follows.
struct SubscriptionUpdateSchedule {
  bool enabled = true;
  std::int64_t defaultIntervalHours = 72;
};

inline constexpr const char* kSubscriptionChanged =
    "The subscription changed during this operation. Reopen it and try again.";

class SubscriptionService {
 public:
  using RefreshResults = std::vector<std::pair<SubscriptionData, SubscriptionRefreshResult>>;
  // Reads the stored choices through the executor it is given (the refresh's transaction).
  using ReferenceReader = std::function<QCoro::Task<SubscriptionNodeReferences>(SqlExecutor&)>;
  // Would confirm that a provider subscription be treated as an ordinary one; accepted and kept,
  // never asked (the conversion needs no confirmation here).
  using ConfirmOrdinary = std::function<QCoro::Task<bool>(SubscriptionData)>;
  using ConfirmRow = std::function<QCoro::Task<bool>(SubscriptionData)>;

  struct Dependencies {
    // Default: the application's database.
    AppDatabase* database = nullptr;
    // One subscription load; default: SubscriptionDownload::loadRows.
    std::function<QCoro::Task<SubscriptionLoadResult>(SubscriptionInput)> load;
    // Latency tests of a subscription's servers; default: the ping service's schedule.
    std::function<void(std::int64_t)> schedulePing;
    std::function<QDateTime()> now;
  };

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static SubscriptionService& instance();
  static void setInstance(SubscriptionService* service);

  // The connection settings of the stored configuration (defaults when it has none).
  static QCoro::Task<ConnectionSettings> storedSettings(SqlExecutor& db);

  SubscriptionService();
  explicit SubscriptionService(Dependencies dependencies);

  void setReferenceReader(ReferenceReader reader) { referenceReader_ = std::move(reader); }
  InFlightOperations& tracker() { return tracker_; }

  QCoro::Task<SubscriptionInsertResult> insertSubscription(SubscriptionInput input,
                                                           ConfirmOrdinary confirmOrdinary = {});
  QCoro::Task<SubscriptionRefreshResult> refreshSubscriptionResult(SubscriptionData row,
                                                                   ConfirmOrdinary confirmOrdinary = {});
  // In id order; raises AppFailure conflict "cancelled" when data clearing stops it.
  QCoro::Task<RefreshResults> refreshAll(ConfirmOrdinary confirmOrdinary = {});
  QCoro::Task<void> refreshOutdatedSubscription(SubscriptionUpdateSchedule schedule,
                                                std::optional<CancellationSignal> cancel = std::nullopt);

  // Raises AppFailure conflict "changed" when a newer operation took the subscription over.
  QCoro::Task<SubscriptionUpdateResult> saveSubscriptionInput(std::int64_t id, SubscriptionInput input);
  // 0 when missing, declined or changed after the confirmation. With `within`, the deletion
  // joins that transaction (a caller that writes other rows in the same step).
  QCoro::Task<std::int64_t> deleteSubscription(std::int64_t id, ConfirmRow confirm, SqlExecutor* within = nullptr);
  // Loads the stored address as a provider panel first; only a usable load, once confirmed,
  // replaces the subscription's servers and provider data, in one transaction. The servers are
  // replaced as a refresh replaces them (favourites, chosen servers and those in use stay, the
  // stored choices follow); the user's name and the subscription's id are kept.
  QCoro::Task<SubscriptionInsertResult> reinstallSubscription(std::int64_t id, ConfirmOrdinary confirmOrdinary,
                                                              ConfirmRow confirm);
  // Raises FormatError "Subscription no longer exists".
  QCoro::Task<SubscriptionModeAvailability> modeAvailability(std::int64_t id);

  QCoro::Task<void> pauseForDataClear();
  void resumeAfterDataClear();

 private:
  struct PendingRefresh;
  struct Resolved {
    SubscriptionLoadResult load;
    QString url;
    std::optional<QString> pendingMigrationUrl;
  };

  std::uint64_t beginUpdate_(std::int64_t id);
  void ensureCurrent_(std::int64_t id, std::uint64_t token) const;
  void finishUpdate_(std::int64_t id, std::uint64_t token);
  void forgetPending_(std::int64_t id);

  QCoro::Task<SubscriptionInsertResult> insertSubscription_(SubscriptionInput input);
  QCoro::Task<SubscriptionRefreshResult> sharedRefresh_(SubscriptionData row, ConfirmOrdinary confirmOrdinary);
  QCoro::Task<SubscriptionRefreshResult> trackedRefresh_(SubscriptionData row, ConfirmOrdinary confirmOrdinary);
  static QCoro::Task<void> runPending_(SubscriptionService* self, std::int64_t id, std::uint64_t token,
                                       std::shared_ptr<PendingRefresh> pending);
  QCoro::Task<SubscriptionRefreshResult> refreshSubscription_(std::int64_t id, std::uint64_t token);
  QCoro::Task<RefreshResults> refreshAllRun_();
  QCoro::Task<Resolved> resolveMigration_(SubscriptionInput input, SubscriptionLoadResult load,
                                          std::optional<QString> modeName, std::optional<std::int64_t> excludingId);
  QCoro::Task<SubscriptionRefreshResult> replaceSubscription_(SubscriptionData row, SubscriptionLoadResult load,
                                                              std::uint64_t token, QString url,
                                                              std::optional<QString> fallbackDomain,
                                                              std::optional<QString> pendingMigrationUrl,
                                                              std::shared_ptr<SubscriptionRowsAhead> ahead);
  static QCoro::Task<SubscriptionNodeReferences> storedReferences_(SqlExecutor& db);
  QCoro::Task<SubscriptionLoadResult> loadRows_(SubscriptionInput input);
  void schedulePing_(std::int64_t id);

  Dependencies deps_;
  AppDatabase& db_;
  ReferenceReader referenceReader_;
  InFlightOperations tracker_;
  std::map<std::int64_t, std::uint64_t> tokens_;
  std::uint64_t tokenCounter_ = 0;
  std::map<std::int64_t, std::shared_ptr<PendingRefresh>> pending_;
  std::shared_ptr<struct RefreshAllRun> refreshAll_;
  ConfirmOrdinary refreshAllConfirm_;
};

}  // namespace tovik
