/*
 * Adds subscriptions and refreshes them: downloads the rows, follows a provider's move to another
 * URL, and stores the rows and the subscription's columns in one transaction. Public calls go
 * through the tracker, so data clearing can pause the service and wait for them. A refresh holds a
 * token per subscription id in tokens_ and an entry in pending_ that later callers join. Since
 * other work can run at each co_await, the refresh checks its token again after waiting, and the
 * transaction compares the stored row with the one the download began from.
 */
#include "service/servers/subscription/subscription_service.h"

#include <QDebug>
#include <QUrl>

#include "core/async/cancellable.h"
#include "core/async/completion.h"
#include "core/async/heap_hold.h"
#include "core/db/app_database.h"
#include "core/db/config_writer.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/db/transaction.h"
#include "core/errors/app_failure.h"
#include "core/errors/exception_type_name.h"
#include "core/errors/failure_details.h"
#include "core/tools/json.h"
#include "service/connect/connection_settings.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/servers/branding/subscription_brand.h"
#include "service/servers/subscription/coordinator_references.h"
#include "service/servers/subscription/subscription_expiry_reminders.h"
#include "service/servers/subscription/subscription_row_columns.h"
#include "service/servers/subscription/subscription_row_replacement.h"
#include "service/servers/subscription/subscription_validator.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/ping/ping_service.h"
#include "core/errors/errors.h"

namespace tovik {

// One running refresh of one subscription, shared by its callers: runPending_ fills it, and each
// caller of sharedRefresh_ holds its own pointer, so the result outlives the entry in pending_.
struct SubscriptionService::PendingRefresh {
  ConfirmOrdinary confirmOrdinary;
  std::shared_ptr<Completion> done = Completion::create();
  // Holds the outcome only once `done` is set; read it after the wait.
  SubscriptionRefreshResult result;
};

// One pass over the stored subscriptions, shared by the callers of refreshAll that arrive while it
// runs. Once `done` is set, either `error` is set or `results` holds the pass's outcome, so
// `error` is looked at first.
struct RefreshAllRun {
  std::shared_ptr<Completion> done = Completion::create();
  SubscriptionService::RefreshResults results;
  std::exception_ptr error;
};

using namespace SubscriptionRowColumns;

namespace {

// Describes the exception being handled, so it has to be called from inside a catch block.
void logFailure(const char* operation) {
  qWarning().noquote() << QStringLiteral("%1 failed (%2)\n%3")
                              .arg(QLatin1String(operation), QString::fromStdString(handledExceptionTypeName()),
                                   QString::fromStdString(currentFailureDetails()));
}

// The input a stored row stands for; a panel or mode name this version does not know fails.
SubscriptionInput inputOf(const SubscriptionData& row) {
  // Both names are checked before the input is built. The FormatError thrown here ends up in the
  // catch of refreshSubscription_, so the refresh reports writeFailed and the stored rows stay as
  // they were.
  const auto panel = subscriptionPanelFromString(row.panel);
  if (!panel) throw FormatError("Unsupported subscription panel");
  const auto mode = subscriptionModeFromString(row.mode);
  if (!mode) throw FormatError("Unsupported subscription mode");
  SubscriptionInput input = SubscriptionInput::fromRow(row);
  input.panel = *panel;
  input.mode = *mode;
  return input;
}

// The move to remember after loading from `url`. A target equal to `url` counts as none, so a
// subscription never waits to migrate to the address it was just loaded from.
std::optional<QString> nextMigration(const SubscriptionLoadResult& load, const QString& url) {
  if (!load.meta) return std::nullopt;
  auto target = load.meta->migratedUrl(url);
  if (!target || *target == url) return std::nullopt;
  return target;
}

}  // namespace

namespace {
SubscriptionService* installedSubscriptionService = nullptr;  // owned by the composition root
}  // namespace

SubscriptionService& SubscriptionService::instance() {
  if (installedSubscriptionService == nullptr) throw StateError("The subscription service is not set up");
  return *installedSubscriptionService;
}

// Must run before the first instance() call; passing null uninstalls the service, after which
// instance() throws again.
void SubscriptionService::setInstance(SubscriptionService* service) { installedSubscriptionService = service; }

SubscriptionService::SubscriptionService() : SubscriptionService(Dependencies{}) {}

// The initialiser of db_ reads deps_, so deps_ has to be declared before it in the class: members
// are initialised in declaration order. Each hook left empty gets its default below, so the rest
// of the class calls them without checking.
SubscriptionService::SubscriptionService(Dependencies dependencies)
    : deps_(std::move(dependencies)), db_(deps_.database ? *deps_.database : AppDatabase::instance()) {
  if (!deps_.load) {
    // Each download ends at once when data clearing pauses the service.
    deps_.load = [this](SubscriptionInput input) -> QCoro::Task<SubscriptionLoadResult> {
      SubscriptionDownload::Dependencies download;
      // Asked for at each download rather than once in the constructor, so a download gets the
      // signal the tracker gives at that time.
      download.cancel = tracker_.cancellation();
      SubscriptionDownload loader(std::move(download));
      co_return co_await loader.loadRows(std::move(input));
    };
  }
  if (!deps_.schedulePing) {
    deps_.schedulePing = [](std::int64_t id) { PingService::instance().schedulePingSubscription(id); };
  }
  if (!deps_.now) deps_.now = [] { return QDateTime::currentDateTime(); };
  // The default reader takes the references from the stored configuration. It is run on the
  // refresh's own transaction, so it sees the same state as the row replacement that follows.
  referenceReader_ = [](SqlExecutor& db) { return storedReferences_(db); };
}

// --- Update tokens

std::uint64_t SubscriptionService::beginUpdate_(std::int64_t id) {
  // Tokens come from one counter for all ids and are not reused. Beginning an update overwrites
  // the id's entry, which outdates the earlier holder: if 7 was current and 8 begins for the same
  // id, ensureCurrent_ with 7 throws.
  const std::uint64_t token = ++tokenCounter_;
  tokens_[id] = token;
  return token;
}

// A missing entry counts as superseded too, so removing an id's token is enough to stop its
// refresh at the next check.
void SubscriptionService::ensureCurrent_(std::int64_t id, std::uint64_t token) const {
  const auto found = tokens_.find(id);
  if (found == tokens_.end() || found->second != token) throw SupersededSubscriptionUpdate();
}

// Erases the entry only while it is still the caller's own: an update with token 7 that ends after
// 8 began must leave 8 in place, or the newer update would fail its next check.
void SubscriptionService::finishUpdate_(std::int64_t id, std::uint64_t token) {
  const auto found = tokens_.find(id);
  if (found != tokens_.end() && found->second == token) tokens_.erase(found);
}

// Only drops the entry, so that later callers no longer join that refresh. The refresh itself runs
// on, and its waiters still get its result through their own pointers.
void SubscriptionService::forgetPending_(std::int64_t id) { pending_.erase(id); }

QCoro::Task<SubscriptionLoadResult> SubscriptionService::loadRows_(SubscriptionInput input) {
  co_return co_await deps_.load(std::move(input));
}

// While the service is paused the ping is dropped, not put off until it resumes.
void SubscriptionService::schedulePing_(std::int64_t id) {
  if (!tracker_.isPaused()) deps_.schedulePing(id);
}

// A document that is no object, or has no "connection" member, is read as an empty object, so the
// settings are then whatever fromJson makes of one.
QCoro::Task<ConnectionSettings> SubscriptionService::storedSettings(SqlExecutor& db) {
  ConnectionConfigDao dao(db);
  const ConnectionConfigData stored = co_await dao.read();
  const Json document = parseJson(stored.configurationJson.toStdString());
  Json connection = Json::object();
  if (document.is_object() && document.contains("connection")) connection = document["connection"];
  co_return ConnectionSettings::fromJson(connection);
}

QCoro::Task<SubscriptionNodeReferences> SubscriptionService::storedReferences_(SqlExecutor& db) {
  const ConnectionSettings settings = co_await storedSettings(db);
  SubscriptionNodeReferences references;
  // Only a selection of kind server names a row by id; for any other kind selectedServerId keeps
  // its default.
  if (settings.selection.kind == SelectionKind::server) references.selectedServerId = settings.selection.id;
  references.finalExitId = settings.smart.finalExitId();
  co_return references;
}

// --- Insert

QCoro::Task<SubscriptionInsertResult> SubscriptionService::insertSubscription(SubscriptionInput input,
                                                                              ConfirmOrdinary confirmOrdinary) {
  (void)confirmOrdinary;
  auto operation = [this, input]() -> QCoro::Task<SubscriptionInsertResult> {
    const HeapHold keepFreedMemory;
    SubscriptionInsertResult result = co_await insertSubscription_(input);
    // Reached after the transaction has ended, so the ping finds the new rows stored. An insert
    // that stored no rows schedules none.
    if (result.result == SubscriptionUpdateResult::success && result.count > 0) schedulePing_(result.subscriptionId);
    co_return result;
  };
  co_return co_await tracker_.track(std::move(operation));
}

// Failures come back as a result code rather than as an exception: refused input and duplicates
// with their own code, an unusable download with the loader's code and error, and anything thrown
// as writeFailed with the exception attached.
QCoro::Task<SubscriptionInsertResult> SubscriptionService::insertSubscription_(SubscriptionInput input) {
  if (auto code = SubscriptionValidator::validate(input)) co_return SubscriptionInsertResult{*code, 0, 0, nullptr};
  std::exception_ptr failure;
  try {
    SubscriptionDao subscriptions(db_);
    // Checked here to spare the download for a known duplicate, and again inside the transaction,
    // because another insert may store the same URL while this one downloads.
    if (co_await subscriptions.urlExists(input.url)) {
      co_return SubscriptionInsertResult{SubscriptionUpdateResult::duplicateUrl, 0, 0, nullptr};
    }
    SubscriptionLoadResult load = co_await loadRows_(input);
    // A requested mode has to match the loaded one, unless the load was converted to ordinary;
    // then the difference is expected and the loaded mode is stored.
    const bool modeDiffers = !load.convertedToOrdinary && input.mode && load.mode != *input.mode;
    if (!load.hasUsableRows() || modeDiffers) {
      // A load can report success and still be refused here, for lack of usable rows or for the
      // wrong mode; it must not be passed on as a success, so it becomes invalidContent.
      const auto code =
          load.result == SubscriptionUpdateResult::success ? SubscriptionUpdateResult::invalidContent : load.result;
      co_return SubscriptionInsertResult{code, 0, 0, load.error};
    }
    std::optional<QString> modeName;
    if (input.mode) modeName = subscriptionModeName(*input.mode);
    // The rows travel by moves, not copies: a large subscription has tens of thousands, and a
    // copy of them would hold up the window.
    Resolved resolved = co_await resolveMigration_(input, std::move(load), modeName, std::nullopt);
    const QDateTime now = deps_.now();
    // The lambda is mutable because the resolved load is moved into it and its rows are moved out
    // again when they are written.
    auto body = [input, resolved = std::move(resolved),
                 now](Transaction& tx) mutable -> QCoro::Task<SubscriptionInsertResult> {
      SubscriptionDao dao(tx);
      if (co_await dao.urlExists(input.url)) {
        co_return SubscriptionInsertResult{SubscriptionUpdateResult::duplicateUrl, 0, 0, nullptr};
      }
      QString url = resolved.url;
      std::optional<QString> pending = resolved.pendingMigrationUrl;
      // The target was free when resolveMigration_ looked, but may have been taken since. Example:
      // input A moved to B, and B was stored meanwhile; the row is then saved under A with B
      // pending, and keeps the rows loaded from B.
      if (resolved.url != input.url && co_await dao.urlExists(resolved.url)) {
        url = input.url;
        pending = resolved.url;  // the migration target belongs to another subscription
      }
      SubscriptionLoadResult& load = resolved.load;
      // A scratch row: applyProviderData fills a SubscriptionData, and the companion, which is
      // what gets inserted, copies the provider's columns from it.
      SubscriptionData row;
      row.url = url;
      applyProviderData(row, load);
      row.name = resolvedName(input.name, load.meta ? load.meta->title() : std::nullopt, url);
      SubscriptionCompanion companion = SubscriptionCompanion::insert(row.name, url, now);
      companion.panel = load.convertedToOrdinary ? subscriptionPanelName(SubscriptionPanel::generic)
                                                 : subscriptionPanelName(input.panel);
      companion.mode = subscriptionModeName(load.mode);
      companion.ageSecretKey = input.normalizedAgeSecretKey();
      companion.agePublicKey = input.normalizedAgePublicKey();
      companion.hwidEnabled = true;
      companion.pendingMigrationUrl = pending;
      companion.fallbackDomain = load.meta ? load.meta->fallbackDomain : std::nullopt;
      companion.uploadBytes = row.uploadBytes;
      companion.downloadBytes = row.downloadBytes;
      companion.totalBytes = row.totalBytes;
      companion.expireTimestamp = row.expireTimestamp;
      companion.userInfoUpdatedAt = row.userInfoUpdatedAt;
      companion.announce = row.announce;
      companion.supportUrl = row.supportUrl;
      companion.webPageUrl = row.webPageUrl;
      companion.updateIntervalHours = row.updateIntervalHours;
      companion.profileTitle = row.profileTitle;
      companion.notifyExpire = row.notifyExpire;
      companion.collapseLocked = row.collapseLocked;
      companion.colorProfile = row.colorProfile;
      companion.profileLogo = row.profileLogo;
      companion.profileLogoData = load.logo;
      const std::int64_t id = co_await dao.insertRow(companion);
      if (id < 1) throw StateError("insert subscription failed");
      // Taken before the next line moves the rows out of the load.
      const std::int64_t count = load.count();
      co_await ConfigWriter::writeRowsBatchInTransaction(tx, std::move(load.rows), id);
      co_return SubscriptionInsertResult{SubscriptionUpdateResult::success, id, count, nullptr};
    };
    SubscriptionInsertResult result = co_await db_.transaction(std::move(body));
    if (result.result == SubscriptionUpdateResult::success) co_await SubscriptionExpiryReminders::sync();
    co_return result;
  } catch (...) {
    logFailure("insert subscription");
    failure = std::current_exception();
  }
  co_return SubscriptionInsertResult{SubscriptionUpdateResult::writeFailed, 0, 0, failure};
}

// --- Refresh frame

QCoro::Task<SubscriptionRefreshResult> SubscriptionService::refreshSubscriptionResult(SubscriptionData row,
                                                                                      ConfirmOrdinary confirmOrdinary) {
  // The reminders are synced whatever the result's code is, since even a refresh that failed has
  // returned normally by then.
  auto operation = [this, row, confirmOrdinary]() -> QCoro::Task<SubscriptionRefreshResult> {
    SubscriptionRefreshResult result = co_await sharedRefresh_(row, confirmOrdinary);
    co_await SubscriptionExpiryReminders::sync();
    co_return result;
  };
  co_return co_await tracker_.track(std::move(operation));
}

QCoro::Task<SubscriptionRefreshResult> SubscriptionService::trackedRefresh_(SubscriptionData row,
                                                                            ConfirmOrdinary confirmOrdinary) {
  co_return co_await refreshSubscriptionResult(std::move(row), std::move(confirmOrdinary));
}

// At most one refresh per id runs through here: a second caller joins the pending one and gets a
// copy of the same result.
QCoro::Task<SubscriptionRefreshResult> SubscriptionService::sharedRefresh_(SubscriptionData row,
                                                                           ConfirmOrdinary confirmOrdinary) {
  std::shared_ptr<PendingRefresh> pending;
  const auto found = pending_.find(row.id);
  if (found != pending_.end()) {
    pending = found->second;
    // The latest callback given replaces the earlier one; a caller that brings none leaves it
    // alone.
    if (confirmOrdinary) pending->confirmOrdinary = std::move(confirmOrdinary);
  } else if (tokens_.contains(row.id)) {
    // A token without a pending entry means the id is held by an update that cannot be joined. The
    // call gives up at once, with the result marked superseded and no error attached.
    co_return SubscriptionRefreshResult{SubscriptionUpdateResult::writeFailed, 0, true, nullptr};
  } else {
    const std::uint64_t token = beginUpdate_(row.id);
    pending = std::make_shared<PendingRefresh>();
    pending->confirmOrdinary = std::move(confirmOrdinary);
    // Stored before the run starts: runPending_ runs at once up to its first wait and erases the
    // entry at its end, so an entry added afterwards could stay behind for good.
    pending_[row.id] = pending;
    runPending_(this, row.id, token, pending);
  }
  co_await pending->done->wait();
  SubscriptionRefreshResult result = pending->result;
  co_return result;
}

// Runs detached from its callers, so `self` must outlive it. refreshSubscription_ turns exceptions
// into results, which is why the cleanup below is reached after a failure as well.
QCoro::Task<void> SubscriptionService::runPending_(SubscriptionService* self, std::int64_t id, std::uint64_t token,
                                                   std::shared_ptr<PendingRefresh> pending) {
  {
    const HeapHold keepFreedMemory;
    pending->result = co_await self->refreshSubscription_(id, token);
  }
  const auto found = self->pending_.find(id);
  // Compared by pointer, because after forgetPending_ another refresh may have put its own entry
  // under the same id.
  if (found != self->pending_.end() && found->second == pending) self->pending_.erase(found);
  self->finishUpdate_(id, token);
  // Set last: a waiter that wakes and refreshes again at once must find neither the old entry nor
  // the old token, or it would join a finished refresh or be turned away as busy.
  pending->done->set();
}

// Callers that arrive during a pass join it and share its results or its exception. A new callback
// replaces the one for the subscriptions still to come and, through pending_, for refreshes
// already under way.
QCoro::Task<SubscriptionService::RefreshResults> SubscriptionService::refreshAll(ConfirmOrdinary confirmOrdinary) {
  if (confirmOrdinary) {
    refreshAllConfirm_ = confirmOrdinary;
    if (refreshAll_) {
      for (auto& entry : pending_) entry.second->confirmOrdinary = confirmOrdinary;
    }
  }
  std::shared_ptr<RefreshAllRun> run = refreshAll_;
  if (!run) {
    run = std::make_shared<RefreshAllRun>();
    refreshAll_ = run;
    // Takes its values as parameters, not captures: a coroutine's parameters are copied into its
    // frame, while captures stay in the lambda object, which is gone once this block ends.
    auto drive = [](SubscriptionService* self, std::shared_ptr<RefreshAllRun> run) -> QCoro::Task<void> {
      try {
        auto body = [self]() { return self->refreshAllRun_(); };
        auto tracked = [body]() -> QCoro::Task<RefreshResults> {
          AppEventBus* bus = AppEventBus::instance();
          if (!bus) co_return co_await body();
          co_return co_await bus->trackDownload(body);
        };
        run->results = co_await self->tracker_.track(std::move(tracked));
      } catch (...) {
        run->error = std::current_exception();
      }
      // Cleared before the waiters wake, so that one calling refreshAll again starts a new pass
      // rather than joining the finished one.
      if (self->refreshAll_ == run) {
        self->refreshAll_.reset();
        self->refreshAllConfirm_ = {};
      }
      run->done->set();
    };
    drive(this, run);
  }
  co_await run->done->wait();
  if (run->error) std::rethrow_exception(run->error);
  RefreshResults results = run->results;
  co_return results;
}

// Refreshes one subscription after another. A refresh that fails is recorded beside its row and
// the pass goes on, whereas a pause ends the whole pass with an exception and drops the results
// gathered so far.
QCoro::Task<SubscriptionService::RefreshResults> SubscriptionService::refreshAllRun_() {
  SubscriptionDao dao(db_);
  const std::vector<SubscriptionData> rows = co_await dao.allRows();
  RefreshResults results;
  for (const auto& row : rows) {
    if (tracker_.isPaused()) throw AppFailure(FailureCategory::conflict, "cancelled");
    // The callback is read anew for each row, so one given in the middle of the pass applies from
    // the next row on.
    SubscriptionRefreshResult result = co_await trackedRefresh_(row, refreshAllConfirm_);
    results.emplace_back(row, std::move(result));
  }
  // Catches a pause that came during the last row, which the check at the top of the loop no
  // longer sees.
  if (tracker_.isPaused()) throw AppFailure(FailureCategory::conflict, "cancelled");
  co_return results;
}

QCoro::Task<void> SubscriptionService::refreshOutdatedSubscription(SubscriptionUpdateSchedule schedule,
                                                                   std::optional<CancellationSignal> cancel) {
  if (!schedule.enabled) co_return;
  SubscriptionDao dao(db_);
  const std::vector<SubscriptionData> rows = co_await dao.allRows();
  const QDateTime now = deps_.now();
  for (const auto& row : rows) {
    if (tracker_.isPaused() || (cancel && cancel->isCancelled())) co_return;
    const std::int64_t interval = row.updateIntervalHours.value_or(schedule.defaultIntervalHours);
    // Whole hours, rounded down for a past timestamp: 90 minutes are 5,400,000 ms, times 1000 and
    // divided by 3,600,000,000 gives 1. Such a row is due with an interval of 1 and skipped with
    // 2.
    const std::int64_t ageHours = row.timestamp.msecsTo(now) * 1000 / 3'600'000'000LL;
    if (ageHours < interval) continue;
    if (!cancel) {
      co_await trackedRefresh_(row, {});
      continue;
    }
    // A cancel ends the wait at once; the refresh itself finishes under the tracker, which data
    // clearing waits for.
    try {
      co_await firstOf(trackedRefresh_(row, {}), *cancel);
    } catch (const CancelledError&) {
      co_return;
    }
  }
}

// From here until resumeAfterDataClear, refresh passes stop at their next check and no pings are
// scheduled.
QCoro::Task<void> SubscriptionService::pauseForDataClear() { co_await tracker_.pause(); }

void SubscriptionService::resumeAfterDataClear() { tracker_.resume(); }

// --- Refresh body

QCoro::Task<SubscriptionService::Resolved> SubscriptionService::resolveMigration_(
    SubscriptionInput input, SubscriptionLoadResult load, std::optional<QString> modeName,
    std::optional<std::int64_t> excludingId) {
  // Decides which address the subscription is stored under. Say A names B as its new address: if B
  // is free and its load is usable, B's rows and address are taken, with B's own next target
  // pending. If B is taken or unusable, A's load and address stay and B is remembered for a later
  // refresh.
  const std::optional<QString> target = load.meta ? load.meta->migratedUrl(input.url) : std::nullopt;
  if (!target || *target == input.url) co_return Resolved{std::move(load), input.url, std::nullopt};
  SubscriptionDao dao(db_);
  // A refresh passes its own id, so that its own row does not count as the one holding the target;
  // an insert has no row yet and excludes none.
  if (!co_await dao.urlExists(*target, excludingId)) {
    SubscriptionLoadResult moved = co_await loadRows_(input.withUrl(*target));
    if (moved.usableFor(modeName)) {
      std::optional<QString> next = nextMigration(moved, *target);
      co_return Resolved{std::move(moved), *target, std::move(next)};
    }
  }
  co_return Resolved{std::move(load), input.url, target};
}

// Tries up to three addresses and takes the first usable load: the stored URL, the pending
// migration target, then the stored URL with its host replaced by the fallback domain. When none
// is usable nothing is written, and the last load tried supplies the error.
QCoro::Task<SubscriptionRefreshResult> SubscriptionService::refreshSubscription_(std::int64_t id, std::uint64_t token) {
  std::exception_ptr failure;
  bool superseded = false;
  try {
    SubscriptionDao dao(db_);
    // Read anew by id: the row the caller passed in may be older than what is stored.
    const std::optional<SubscriptionData> stored = co_await dao.searchRow(id);
    ensureCurrent_(id, token);
    if (!stored) co_return SubscriptionRefreshResult{SubscriptionUpdateResult::notFound, 0, false, nullptr};
    const SubscriptionData& row = *stored;
    const SubscriptionInput input = inputOf(row);
    const std::optional<QString> modeName = row.mode;

    // The stored rows are read while the new ones download and convert, off the wait that
    // follows: the replacement takes them if nothing changed by then.
    std::shared_ptr<SubscriptionRowsAhead> ahead = SubscriptionRowsAhead::start(db_, id);
    SubscriptionLoadResult first = co_await loadRows_(input);
    ensureCurrent_(id, token);
    std::optional<Resolved> chosen;
    std::optional<QString> fallbackDomain;
    if (first.usableFor(modeName)) {
      Resolved resolved = co_await resolveMigration_(input, std::move(first), modeName, id);
      ensureCurrent_(id, token);
      fallbackDomain = resolved.load.meta ? resolved.load.meta->fallbackDomain : std::nullopt;
      chosen = std::move(resolved);
    } else {
      SubscriptionLoadResult reported = std::move(first);
      if (row.pendingMigrationUrl) {
        SubscriptionLoadResult pendingLoad = co_await loadRows_(input.withUrl(*row.pendingMigrationUrl));
        ensureCurrent_(id, token);
        if (pendingLoad.usableFor(modeName)) {
          std::optional<QString> next = nextMigration(pendingLoad, *row.pendingMigrationUrl);
          fallbackDomain = pendingLoad.meta ? pendingLoad.meta->fallbackDomain : std::nullopt;
          // The pending target worked where the stored URL did not, so it becomes the
          // subscription's address, and a further move it announces becomes the pending one.
          chosen = Resolved{std::move(pendingLoad), *row.pendingMigrationUrl, std::move(next)};
        } else {
          reported = std::move(pendingLoad);
        }
      }
      if (!chosen) {
        if (auto fallbackUrl = SubscriptionMeta::replacedHost(row.url, row.fallbackDomain)) {
          SubscriptionLoadResult fallbackLoad = co_await loadRows_(input.withUrl(*fallbackUrl));
          ensureCurrent_(id, token);
          if (fallbackLoad.usableFor(modeName)) {
            // Resolved against the original input, not the fallback URL: the substitute host
            // serves this download only, and the row keeps its own address unless the provider
            // names a new one.
            Resolved resolved = co_await resolveMigration_(input, std::move(fallbackLoad), modeName, id);
            ensureCurrent_(id, token);
            fallbackDomain = resolved.load.meta ? resolved.load.meta->fallbackDomain : std::nullopt;
            // If the address stays and the reply names no fallback domain, the one that just
            // worked is kept; otherwise the next refresh would have nothing to fall back on.
            if (resolved.url == row.url && !fallbackDomain) fallbackDomain = row.fallbackDomain;
            chosen = std::move(resolved);
          } else {
            reported = std::move(fallbackLoad);
          }
        }
      }
      if (!chosen) {
        const auto code = reported.result == SubscriptionUpdateResult::success
                              ? SubscriptionUpdateResult::invalidContent
                              : reported.result;
        co_return SubscriptionRefreshResult{code, 0, false, reported.error};
      }
    }
    SubscriptionRefreshResult result =
        co_await replaceSubscription_(row, std::move(chosen->load), token, chosen->url, fallbackDomain,
                                      chosen->pendingMigrationUrl, std::move(ahead));
    if (!result.superseded && result.result == SubscriptionUpdateResult::success && result.count > 0) {
      schedulePing_(id);
    }
    co_return result;
  } catch (const SupersededSubscriptionUpdate&) {
    // Being superseded is an expected end, so it is neither logged nor given an error; only the
    // flag tells it from a real write failure.
    superseded = true;
  } catch (...) {
    logFailure("refresh subscription");
    failure = std::current_exception();
  }
  co_return SubscriptionRefreshResult{SubscriptionUpdateResult::writeFailed, 0, superseded, failure};
}

QCoro::Task<SubscriptionRefreshResult> SubscriptionService::replaceSubscription_(
    SubscriptionData row, SubscriptionLoadResult load, std::uint64_t token, QString url,
    std::optional<QString> fallbackDomain, std::optional<QString> pendingMigrationUrl,
    std::shared_ptr<SubscriptionRowsAhead> ahead) {
  const std::int64_t id = row.id;
  const QDateTime now = deps_.now();
  // The rows travel by moves, not copies: a large subscription has tens of thousands.
  const std::int64_t count = load.count();
  // Captures are initialised in the order written, so `rows` is taken out of the load before the
  // load itself moves. The count was read earlier, while the rows were still there.
  auto body = [this, id, token, row, rows = std::move(load.rows), load = std::move(load), url, fallbackDomain,
               pendingMigrationUrl, now, count,
               ahead = std::move(ahead)](Transaction& tx) mutable -> QCoro::Task<SubscriptionRefreshResult> {
    // Checked again inside, as the transaction may have had to wait for its turn after the last
    // check.
    ensureCurrent_(id, token);
    SubscriptionDao subscriptions(tx);
    const std::optional<SubscriptionData> current = co_await subscriptions.searchRow(id);
    if (!current) co_return SubscriptionRefreshResult{SubscriptionUpdateResult::notFound, 0, false, nullptr};
    // The rows were downloaded for the source as it was when the refresh began. If the
    // subscription's source was edited meanwhile, they no longer belong to it and are discarded.
    if (!sameSource(*current, row)) throw SupersededSubscriptionUpdate();

    const SubscriptionNodeReferences references = co_await referenceReader_(tx);
    ensureCurrent_(id, token);
    co_await SubscriptionRowReplacement::replaceRows(tx, id, std::move(rows), references, std::move(ahead));

    // Starts from the row just read in this transaction, so columns not set below keep their
    // current values, even those changed during the download.
    SubscriptionData next = *current;
    next.url = url;
    next.pendingMigrationUrl = pendingMigrationUrl;
    next.fallbackDomain = fallbackDomain;
    if (load.convertedToOrdinary) next.panel = subscriptionPanelName(SubscriptionPanel::generic);
    next.userAgent = std::nullopt;
    next.mode = subscriptionModeName(load.mode);
    next.hwidEnabled = true;
    next.timestamp = now;
    next.announceUrl = std::nullopt;
    next.profileDescription = std::nullopt;
    // Comes after the columns are cleared, so a value it sets is not wiped again.
    applyProviderData(next, load);
    ensureCurrent_(id, token);
    // An update that changes no row must not pass for a success: the exception leaves the
    // transaction's body and reaches refreshSubscription_, which reports writeFailed.
    if (!co_await subscriptions.updateRow(next)) throw StateError("update subscription failed");
    ensureCurrent_(id, token);
    co_return SubscriptionRefreshResult{SubscriptionUpdateResult::success, count, false, nullptr};
  };
  co_return co_await db_.transaction(std::move(body));
}

}  // namespace tovik
