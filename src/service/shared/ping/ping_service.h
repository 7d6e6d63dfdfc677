#pragma once

// Latency tests of stored servers through the core library, on a serial queue of their own,
// in batches of at most five configurations of one subscription. Delays are written only into
// rows that are unchanged since they were read; results and the pinging flag go to the event
// bus. Tests run automatically (at start-up, after saves, imports and subscription refreshes)
// only while automatic mode is on; the manual test always runs.

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/async/cancellation_signal.h"
#include "core/db/core_config_row.h"
#include "service/shared/command_serial_executor/command_serial_executor.h"
#include "service/shared/ping/ping_batch_runner.h"

namespace tovik {

class AppDatabase;
class AppEventBus;
class PreferencesKey;

class PingService {
 public:
  // What the service reaches outside; an empty member takes the process-wide one.
  struct Dependencies {
    AppDatabase* database = nullptr;
    PreferencesKey* preferences = nullptr;
    PingBatchRunner::CorePing ping;
    std::function<AppEventBus*()> eventBus;
  };

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static PingService& instance();
  static void setInstance(PingService* service);
  PingService();
  explicit PingService(Dependencies dependencies);

  // Turns automatic tests on and tests every server once. `afterFirstRead` is called once that
  // test has read and chosen its servers, before the first probe: the start's last pass over
  // every stored server is over then, though the probes go on for a while. `afterFirstTest` is
  // called once that test has ended and its results are written (or it failed), unless the
  // service is closing: the start's last large write is over then.
  void startAutomatic(std::function<void()> afterFirstRead = {}, std::function<void()> afterFirstTest = {});
  void stopAutomatic();
  bool isAutomatic() const { return automatic_; }

  // Queued only in automatic mode and while the queue is open; nothing is awaited.
  void schedulePingConfigIds(std::vector<std::int64_t> ids);
  void schedulePingSubscription(std::int64_t subscriptionId);
  void schedulePingSubscriptions(std::vector<std::int64_t> subscriptionIds);

  // Tests the servers (untested ones only, unless forced); completes when the command has run.
  // A cancel ends the command quietly: before the next batch, and at once during one (the
  // core's late answer to that batch is dropped, nothing of it is written).
  QCoro::Task<void> pingConfigIds(std::vector<std::int64_t> ids, bool force = false,
                                  std::optional<CancellationSignal> cancel = std::nullopt);

  QCoro::Task<void> pauseForDataClear();
  void resumeAfterDataClear();

  // Before the service goes: automatic tests stop, nothing new is queued and the running test
  // ends at its next wait. Its owner keeps the service until idle() holds, because the test's
  // last steps still run on it.
  void close();
  bool idle() const { return running_ == 0 && detached_ == 0; }

  static bool isUnmeasured(const CoreConfigData& row);

 private:
  AppDatabase& db_();
  PreferencesKey& preferences_();
  AppEventBus* bus_();

  template <typename Command>
  QCoro::Task<void> enqueue_(Command command);
  void setPinging_(bool pinging);
  QCoro::Task<void> runDetached_(std::function<QCoro::Task<void>()> start);
  // A server chosen for a test: what tells whether it was edited or moved before its slice runs
  // (the slice reads its rows again). A test of every server holds one of these per server, not
  // the server's whole row.
  struct Chosen {
    std::int64_t id = 0;
    std::int64_t subId = 0;
    std::size_t dataHash = 0;
  };
  static Chosen chosen_(const CoreConfigData& row);
  // The rows grouped by subscription, groups in the order their first row comes, each group in
  // the order given.
  static std::vector<Chosen> groupedBySubscription_(std::vector<Chosen> rows);
  // `rows` grouped as groupedBySubscription_ leaves them.
  QCoro::Task<void> pingRows_(std::vector<Chosen> rows, std::optional<CancellationSignal> cancel);
  QCoro::Task<void> pingIdsCommand_(std::vector<std::int64_t> ids, bool force,
                                    std::optional<CancellationSignal> cancel);
  QCoro::Task<void> pingSubscriptionCommand_(std::int64_t subscriptionId);
  std::optional<std::string> pingSource_(const CoreConfigData& row);

  Dependencies deps_;
  PingBatchRunner runner_;
  CommandSerialExecutor queue_{QStringLiteral("the latency test queue")};
  int running_ = 0;
  int detached_ = 0;
  bool automatic_ = false;
  std::function<void()> afterFirstRead_;
  CancellationSignal closing_;
};

}  // namespace tovik
