/*
 * Chooses stored servers, probes them in small batches and stores their delays. Requests by id or
 * by subscription become commands on the queue through enqueue_, which also raises and lowers the
 * pinging flag. A command reads its rows, keeps a small Chosen for each one it will test and hands
 * these to pingRows_, which reads every slice again, drops changed rows, awaits the runner, writes
 * the delays and then publishes the results. The closing signal is shared by both ends: enqueue_
 * refuses new commands once it is cancelled, and pingRows_ stops on it.
 */
#include "service/shared/ping/ping_service.h"

#include <QByteArray>
#include <QDebug>
#include <QSet>
#include <exception>
#include <map>
#include <span>
#include <utility>

#include "core/async/cancellable.h"
#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/server_delay_dao.h"
#include "core/errors/exception_type_name.h"
#include "core/errors/failure_details.h"
#include "core/errors/handled_failure_log.h"
#include "core/preferences/preferences_key.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "core/errors/errors.h"

namespace tovik {
namespace {

// Keeps the first occurrence of each id in the order given and drops zero and negative ids: 3, 0,
// 3, -1, 2 becomes 3, 2.
std::vector<std::int64_t> positiveUnique(const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> kept;
  QSet<std::int64_t> seen;
  for (const std::int64_t id : ids) {
    if (id > 0 && !seen.contains(id)) {
      seen.insert(id);
      kept.push_back(id);
    }
  }
  return kept;
}

// The failure's type name, for log lines that must not carry its text.
std::string typeName(const std::exception_ptr& error) {
  // Rethrowing is how the type behind an exception_ptr is reached; something not derived from
  // std::exception has no name to give.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception&) {
    return handledExceptionTypeName();
  } catch (...) {
    return "unknown";
  }
}

// The first outbound of a provider configuration that dials the server itself.
std::optional<Json> profileNodeOutbound(const Json& config) {
  const auto outbounds = config.find("outbounds");
  if (outbounds == config.end() || !outbounds->is_array()) return std::nullopt;
  for (const Json& outbound : *outbounds) {
    if (!outbound.is_object()) continue;
    const std::string protocol = outboundString(outbound, "protocol").value_or("");
    // These protocols do not dial a remote proxy server, so probing them would say nothing about
    // the node.
    if (protocol == "freedom" || protocol == "blackhole" || protocol == "dns" || protocol == "loopback") continue;
    // An outbound that goes through another one cannot be tested alone: the source sent to the
    // core holds a single outbound, without the one it refers to.
    if (!outboundDialerProxy(outbound).value_or("").empty()) continue;
    if (!outboundProxyTag(outbound).value_or("").empty()) continue;
    return outbound;
  }
  return std::nullopt;
}

// Ids whose rows are read together while choosing what to test.
constexpr std::size_t kChooseSlice = 1000;

// A failure is stored as one of two markers and never as the delay the result carries:
// kDelayFailedReported is kept, while any other failed value, such as the runner's 10000, becomes
// kDelayFailed.
std::int64_t storedDelay(const PingBatchResult& result) {
  if (result.success) return result.delay;
  return result.delay == kDelayFailedReported ? kDelayFailedReported : kDelayFailed;
}

}  // namespace

namespace {
PingService* installedPingService = nullptr;  // owned by the composition root
}  // namespace

PingService& PingService::instance() {
  if (installedPingService == nullptr) throw StateError("The ping service is not set up");
  return *installedPingService;
}

void PingService::setInstance(PingService* service) { installedPingService = service; }

PingService::PingService() : PingService(Dependencies{}) {}

// The runner is built from deps_, not from the parameter, which has been moved from by then. This
// relies on deps_ being declared before runner_.
PingService::PingService(Dependencies dependencies)
    : deps_(std::move(dependencies)), runner_(deps_.ping ? PingBatchRunner(deps_.ping) : PingBatchRunner()) {}

// Resolved at each use, so the process-wide database is not needed while the service is being
// constructed.
AppDatabase& PingService::db_() { return deps_.database ? *deps_.database : AppDatabase::instance(); }
PreferencesKey& PingService::preferences_() {
  return deps_.preferences ? *deps_.preferences : PreferencesKey::instance();
}
// May be null; callers check before they publish.
AppEventBus* PingService::bus_() { return deps_.eventBus ? deps_.eventBus() : AppEventBus::instance(); }

bool PingService::isUnmeasured(const CoreConfigData& row) { return row.delay == kDelayNotTested; }

void PingService::setPinging_(bool pinging) {
  if (AppEventBus* bus = bus_()) bus->updatePinging(pinging);
}

template <typename Command>
QCoro::Task<void> PingService::enqueue_(Command command) {
  if (closing_.isCancelled()) co_return;
  // Counts waiting commands as well as the running one. With two queued the count goes 0, 1, 2, 1,
  // 0, and the flag is raised once at the first step and lowered once at the last, without
  // flickering between them.
  if (++running_ == 1) setPinging_(true);
  std::exception_ptr failure;
  try {
    co_await queue_.run(std::move(command));
  } catch (...) {
    // Held until the counter and the flag are restored; rethrowing here would leave the service
    // looking busy and idle() false.
    failure = std::current_exception();
  }
  running_ = std::max(0, running_ - 1);
  if (running_ == 0) setPinging_(false);
  if (failure) {
    // Cancellations caused by a pause are expected and not logged.
    if (!queue_.isPaused())
      qWarning().noquote() << "Queued ping failed:" << QString::fromStdString(failureDetails(failure));
    std::rethrow_exception(failure);
  }
}

QCoro::Task<void> PingService::runDetached_(std::function<QCoro::Task<void>()> start) {
  // Covers the whole detached task, including what runs before and after its queued command, which
  // running_ does not see.
  ++detached_;
  try {
    // The function lives in this coroutine's frame, so the captures of a lambda coroutine stay
    // valid until it ends. Calling a temporary lambda without awaiting it here would leave them
    // dangling.
    co_await start();
  } catch (...) {
    // Its text was logged where it was queued.
    logHandledFailure("Detached ping");
  }
  --detached_;
}

void PingService::close() {
  automatic_ = false;
  // Reaches a running test through the subscription made in pingRows_. Commands already waiting
  // still get their turn, but return before their first probe.
  closing_.cancel();
}

void PingService::startAutomatic(std::function<void()> afterFirstRead, std::function<void()> afterFirstTest) {
  // A second call while automatic mode is on does nothing, and its callbacks are dropped.
  if (automatic_) return;
  automatic_ = true;
  // Kept in a member because pingIdsCommand_ calls it, deep inside the queue. Whoever takes it
  // leaves it empty, so the fallback below cannot call it a second time.
  afterFirstRead_ = std::move(afterFirstRead);
  runDetached_([this, afterFirstTest = std::move(afterFirstTest)]() -> QCoro::Task<void> {
    std::vector<std::int64_t> ids;
    try {
      CoreConfigDao servers(db_());
      ids = co_await servers.activeServerIds();
    } catch (...) {
      qWarning().noquote() << QString::fromStdString("Schedule all nodes failed (" +
                                                     typeName(std::current_exception()) + ")");
      co_return;
    }
    std::exception_ptr failure;
    try {
      // Forced: servers that already have a delay are measured again.
      co_await pingConfigIds(std::move(ids), true);
    } catch (...) {
      failure = std::current_exception();
    }
    // With no servers nothing was read.
    if (auto afterRead = std::exchange(afterFirstRead_, {})) afterRead();
    // A failed test may have written part of its results; the application's end wants nothing.
    if (afterFirstTest && !closing_.isCancelled()) afterFirstTest();
    // Passed on only after the callbacks have run; runDetached_ handles it.
    if (failure) std::rethrow_exception(failure);
  });
}

// Only later schedule calls are turned away; tests already queued or running go on.
void PingService::stopAutomatic() { automatic_ = false; }

void PingService::schedulePingConfigIds(std::vector<std::int64_t> ids) {
  if (!automatic_ || queue_.isPaused()) return;
  // Not forced, so ids that already have a delay are skipped when the command reads their rows.
  runDetached_([this, ids = std::move(ids)]() { return pingConfigIds(ids); });
}

void PingService::schedulePingSubscription(std::int64_t subscriptionId) { schedulePingSubscriptions({subscriptionId}); }

void PingService::schedulePingSubscriptions(std::vector<std::int64_t> subscriptionIds) {
  if (!automatic_ || queue_.isPaused()) return;
  for (const std::int64_t id : positiveUnique(subscriptionIds)) {
    // One command per subscription, so a failure in one does not keep the others from running.
    runDetached_([this, id]() { return enqueue_([this, id]() { return pingSubscriptionCommand_(id); }); });
  }
}

QCoro::Task<void> PingService::pingConfigIds(std::vector<std::int64_t> ids, bool force,
                                             std::optional<CancellationSignal> cancel) {
  std::vector<std::int64_t> kept = positiveUnique(ids);
  // A test of every server runs for minutes: no copy of its ids stays for that long.
  std::vector<std::int64_t>().swap(ids);
  // Returns before queueing, so a request with no valid id does not make the pinging flag blink.
  if (kept.empty()) co_return;
  // Mutable because the ids are moved out when the command runs; it can be run only once.
  auto command = [this, kept = std::move(kept), force, cancel]() mutable {
    return pingIdsCommand_(std::move(kept), force, cancel);
  };
  co_await enqueue_(std::move(command));
}

QCoro::Task<void> PingService::pauseForDataClear() { co_await queue_.pause(); }

void PingService::resumeAfterDataClear() { queue_.resume(); }

QCoro::Task<void> PingService::pingIdsCommand_(std::vector<std::int64_t> ids, bool force,
                                               std::optional<CancellationSignal> cancel) {
  std::vector<Chosen> rows;
  rows.reserve(ids.size());
  {
    CoreConfigDao servers(db_());
    // The rows are read a slice of ids at a time and only their choice is kept: a test of every
    // server would otherwise hold every server's whole document at once, and the memory it took
    // stays with the process long after the test.
    for (std::size_t start = 0; start < ids.size(); start += kChooseSlice) {
      // With 2500 ids the slices are 1000, 1000 and 500.
      const std::size_t end = std::min(ids.size(), start + kChooseSlice);
      std::vector<std::int64_t> slice(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                      ids.begin() + static_cast<std::ptrdiff_t>(end));
      const std::vector<CoreConfigData> found = co_await servers.activeServerRowsByIds(std::move(slice));
      for (const CoreConfigData& row : found) {
        if (row.type != QLatin1String("outbound") && row.type != QLatin1String("Remnawave")) continue;
        // The delay is looked at when the command runs, not when it was queued, so a server
        // measured by an earlier command in between is not tested again.
        if (force || isUnmeasured(row)) rows.push_back(chosen_(row));
      }
    }
  }
  // The ids are no longer needed, and the probes that follow may take minutes.
  std::vector<std::int64_t>().swap(ids);
  // Needed before pingRows_, which finds a group by looking for neighbours with the same
  // subscription; scattered rows would be split into many small batches.
  rows = groupedBySubscription_(std::move(rows));
  // What the choice took is freed by now, so that it goes back with the rest.
  if (auto afterRead = std::exchange(afterFirstRead_, {})) afterRead();
  if (!rows.empty()) co_await pingRows_(std::move(rows), std::move(cancel));
}

QCoro::Task<void> PingService::pingSubscriptionCommand_(std::int64_t subscriptionId) {
  // The block below ends the life of the full rows before probing starts; only the choices outlive
  // it.
  std::vector<Chosen> rows;
  {
    CoreConfigDao servers(db_());
    const std::vector<CoreConfigData> candidates = co_await servers.allServerRowsWithDataBySubId(subscriptionId);
    for (const CoreConfigData& row : candidates) {
      if (isUnmeasured(row)) rows.push_back(chosen_(row));
    }
  }
  // One subscription's rows: grouped already.
  if (!rows.empty()) co_await pingRows_(std::move(rows), std::nullopt);
}

// No value means the row is left out of the batch: its stored delay stays as it was and nothing is
// published for it.
std::optional<std::string> PingService::pingSource_(const CoreConfigData& row) {
  if (!row.data || row.data->isEmpty()) return std::nullopt;
  try {
    if (row.type != QLatin1String("Remnawave")) return encodeSingleOutbound(readOutboundFromRow(row));
    // Strict decoding: malformed text is refused as a whole instead of being decoded in part and
    // passed to the JSON parser.
    const auto bytes = QByteArray::fromBase64Encoding(row.data->toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return std::nullopt;
    const Json config = parseJson(bytes.decoded.toStdString());
    if (!config.is_object()) return std::nullopt;
    const auto outbound = profileNodeOutbound(config);
    if (!outbound) return std::nullopt;
    return encodeSingleOutbound(*outbound);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("Prepare ping source failed: %1, %2")
                                .arg(row.id)
                                .arg(QString::fromStdString(typeName(std::current_exception())));
    return std::nullopt;
  }
}

// A counting sort that keeps the order within a group. For subscriptions 7, 3, 7 the counts are
// two and one, which become the start positions 0 for 7 and 2 for 3; the rows then land at 0, 2
// and 1, giving 7, 7, 3.
std::vector<PingService::Chosen> PingService::groupedBySubscription_(std::vector<Chosen> rows) {
  std::vector<std::int64_t> order;
  std::map<std::int64_t, std::size_t> next;
  for (const Chosen& row : rows) {
    const auto [at, added] = next.emplace(row.subId, 0);
    if (added) order.push_back(row.subId);
    ++at->second;
  }
  std::size_t start = 0;
  // Swaps each count for its group's start position and adds the count to the running start.
  // Following the order list, not the map, keeps groups by first appearance and not by id.
  for (const std::int64_t subId : order) start += std::exchange(next[subId], start);
  // Exactly as large as the rows: it is held while the test runs.
  std::vector<Chosen> grouped(rows.size());
  // The position moves on after each row, so the next one of the same subscription lands right
  // behind it.
  for (const Chosen& row : rows) grouped[next[row.subId]++] = row;
  return grouped;
}

PingService::Chosen PingService::chosen_(const CoreConfigData& row) {
  // A hash that matches by chance only lets an edited server be tested with its current data.
  return Chosen{row.id, row.subId, row.data ? qHash(*row.data, 1) : 0};
}

QCoro::Task<void> PingService::pingRows_(std::vector<Chosen> rows, std::optional<CancellationSignal> cancel) {
  // The caller's cancel or the service closing stops the test.
  const CancellationSignal stop;
  // Passes a cancel from one signal to another for as long as it lives. The destructor
  // unsubscribes, so a finished test leaves nothing behind on the long-lived closing signal.
  // Copying is deleted because two copies would unsubscribe the same id, and the signal is
  // declared before the id because the id comes from subscribing to it.
  struct Forward {
    Forward(CancellationSignal source, const CancellationSignal& target)
        : from(std::move(source)), id(from.subscribe([target] { target.cancel(); })) {}
    Forward(const Forward&) = delete;
    Forward& operator=(const Forward&) = delete;
    ~Forward() { from.unsubscribe(id); }
    CancellationSignal from;
    CancellationSignal::Subscription id;
  };
  const Forward onClose(closing_, stop);
  std::optional<Forward> onCancel;
  if (cancel) onCancel.emplace(*cancel, stop);
  // Asked directly, so a cancel that came before the subscriptions were made also counts.
  if (closing_.isCancelled() || (cancel && cancel->isCancelled())) co_return;
  PingState state;
  // Read once per command: every batch of this test uses the same timeout and address, even if the
  // settings change meanwhile.
  co_await state.readFromPreferences(preferences_());

  // Slices never mix subscriptions: each runs within one group of the grouped rows.
  for (std::size_t groupStart = 0, groupEnd = 0; groupStart < rows.size(); groupStart = groupEnd) {
    while (groupEnd < rows.size() && rows[groupEnd].subId == rows[groupStart].subId) ++groupEnd;
    const std::span<const Chosen> group(rows.data() + groupStart, groupEnd - groupStart);
    // With seven rows of one subscription and five of the next, the batches are 5, 2 and 5.
    for (std::size_t start = 0; start < group.size(); start += kPingBatchLimit) {
      // Checked before each batch; the delays of batches already finished stay written.
      if (queue_.isPaused() || stop.isCancelled()) co_return;
      std::vector<CoreConfigData> tested;
      std::vector<std::string> sources;
      const std::size_t end = std::min(group.size(), start + kPingBatchLimit);
      // Read the slice again, in one query: a row edited or gone since it was chosen is not tested.
      std::vector<std::int64_t> sliceIds;
      for (std::size_t i = start; i < end; ++i) sliceIds.push_back(group[i].id);
      CoreConfigDao servers(db_());
      std::map<std::int64_t, CoreConfigData> currentRows;
      for (CoreConfigData& row : co_await servers.activeServerRowsByIds(std::move(sliceIds))) {
        currentRows.emplace(row.id, std::move(row));
      }
      for (std::size_t i = start; i < end; ++i) {
        const Chosen& chosen = group[i];
        const auto current = currentRows.find(chosen.id);
        // Skips a server that is gone, edited or moved to another subscription since it was
        // chosen. The hash is made by the same function both times, so equal data compares equal.
        if (current == currentRows.end() || chosen_(current->second).dataHash != chosen.dataHash ||
            current->second.subId != chosen.subId) {
          continue;
        }
        std::optional<std::string> source = pingSource_(current->second);
        if (!source) continue;
        // Filled in step with the sources, skipped rows in neither, so that index i names the same
        // server in both and in the results.
        tested.push_back(current->second);
        sources.push_back(std::move(*source));
      }
      // Every row of the slice was skipped; later slices may still have something to test.
      if (sources.empty()) continue;
      QCoro::Task<std::vector<PingBatchResult>> batch = runner_.run(std::move(sources), state);
      std::vector<PingBatchResult> results;
      try {
        // Leaves at the cancel without waiting for the core, and the return below skips the write
        // and the publication for this batch.
        results = co_await firstOf(std::move(batch), stop);
      } catch (const CancelledError&) {
        co_return;  // cancelled during the batch
      }
      std::vector<std::pair<CoreConfigData, std::int64_t>> delays;
      std::vector<std::pair<std::int64_t, PingBatchResult>> published;
      for (std::size_t i = 0; i < tested.size() && i < results.size(); ++i) {
        const std::int64_t value = storedDelay(results[i]);
        // A value equal to the untested marker would make the server look unmeasured, so it is not
        // written; the result is still published.
        if (value != kDelayNotTested) delays.emplace_back(tested[i], value);
        published.emplace_back(tested[i].id, results[i]);
      }
      ServerDelayDao writer(db_());
      // Written before publishing: if the write throws, no result is announced that the database
      // does not hold, and the remaining batches are not run.
      co_await writer.writeDelays(std::move(delays));
      if (AppEventBus* bus = bus_()) bus->updatePingResults(published);
    }
  }
}

}  // namespace tovik
