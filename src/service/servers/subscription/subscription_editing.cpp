// The subscription service's operations on a user's request: save, delete, re-install, and the
// mode availability the subscription form shows.
#include <QDebug>

#include "core/db/app_database.h"
#include "core/db/config_writer.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/db/transaction.h"
#include "core/errors/app_failure.h"
#include "service/servers/catalog/server_display.h"
#include "service/servers/branding/subscription_brand.h"
#include "service/servers/subscription/subscription_expiry_reminders.h"
#include "service/servers/subscription/subscription_row_columns.h"
#include "service/servers/subscription/subscription_row_replacement.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/servers/subscription/subscription_validator.h"

namespace tovik {

using namespace SubscriptionRowColumns;

// Writes the user's input over the stored row in one transaction. Validation, missing row and
// duplicate address come back as codes, while a save overtaken by another update raises a conflict
// AppFailure and other exceptions are rethrown.
QCoro::Task<SubscriptionUpdateResult> SubscriptionService::saveSubscriptionInput(std::int64_t id,
                                                                                 SubscriptionInput input) {
  auto operation = [this, id, input]() -> QCoro::Task<SubscriptionUpdateResult> {
    // Validation comes before the pending state is dropped and a token taken, so a rejected form
    // leaves an update in progress alone.
    if (auto code = SubscriptionValidator::validate(input)) co_return *code;
    forgetPending_(id);
    // The token marks this save as the current update of the subscription. ensureCurrent_ compares
    // it after waits, since another operation on the same id can start while this one is
    // suspended.
    const std::uint64_t token = beginUpdate_(id);
    std::exception_ptr failure;
    bool superseded = false;
    SubscriptionUpdateResult result = SubscriptionUpdateResult::writeFailed;
    try {
      auto body = [this, id, token, input](Transaction& tx) -> QCoro::Task<SubscriptionUpdateResult> {
        SubscriptionDao dao(tx);
        const std::optional<SubscriptionData> stored = co_await dao.searchRow(id);
        ensureCurrent_(id, token);
        if (!stored) co_return SubscriptionUpdateResult::notFound;
        // The id goes along so that saving a subscription under its own unchanged address is not
        // reported as a duplicate.
        if (co_await dao.urlExists(input.url, id)) co_return SubscriptionUpdateResult::duplicateUrl;
        SubscriptionData next = *stored;
        next.name = input.name;
        next.url = input.url;
        next.userAgent = std::nullopt;
        next.panel = subscriptionPanelName(input.panel);
        // An input without a mode keeps the stored one.
        if (input.mode) next.mode = subscriptionModeName(*input.mode);
        next.ageSecretKey = input.normalizedAgeSecretKey();
        // A stored key that cannot be opened now stays stored unless the user enters a new one.
        next.ageSecretKeyUnreadable = stored->ageSecretKeyUnreadable && !next.ageSecretKey;
        next.agePublicKey = input.normalizedAgePublicKey();
        next.hwidEnabled = true;
        // Compared only after the new address, panel, mode and keys are in next. If the request
        // source changed, the stored provider data belongs to the old source and is cleared.
        const bool sameRequest = sameRequestSource(next, *stored);
        if (!sameRequest) clearProviderData(next);
        if (next.name.trimmed().isEmpty()) {
          // A blank name is derived again. The stored profile title serves only while the source
          // is the same; after a change of address it would name the old provider.
          next.name = resolvedName(QString(), sameRequest ? stored->profileTitle : std::nullopt, input.url);
        }
        const bool written = co_await dao.updateRow(next);
        // Checked once more after the write: an exception here leaves the transaction by failure,
        // so an overtaken save is not committed.
        ensureCurrent_(id, token);
        co_return written ? SubscriptionUpdateResult::success : SubscriptionUpdateResult::writeFailed;
      };
      result = co_await db_.transaction(std::move(body));
    } catch (const SupersededSubscriptionUpdate&) {
      superseded = true;
    } catch (...) {
      failure = std::current_exception();
    }
    // Reached on success and failure alike, because the handlers above only record what happened.
    // Throwing or returning earlier would leave the update marked as running.
    finishUpdate_(id, token);
    if (superseded) throw AppFailure(FailureCategory::conflict, "changed", kSubscriptionChanged);
    if (failure) std::rethrow_exception(failure);
    // Runs after the commit, so the reminders are not refreshed for a change that was rolled back.
    if (result == SubscriptionUpdateResult::success) co_await SubscriptionExpiryReminders::sync();
    co_return result;
  };
  co_return co_await tracker_.track(std::move(operation));
}

// Returns the number of rows deleted. 0 covers a missing row, a missing or declined confirmation,
// and a row that changed while the user was deciding.
QCoro::Task<std::int64_t> SubscriptionService::deleteSubscription(std::int64_t id, ConfirmRow confirm,
                                                                  SqlExecutor* within) {
  // With within, both the lookup and the deletion go through the caller's executor, so they can be
  // part of its work; otherwise the service's database is used.
  SqlExecutor* executor = within ? within : static_cast<SqlExecutor*>(&db_);
  auto operation = [this, id, confirm, executor]() -> QCoro::Task<std::int64_t> {
    SubscriptionDao reader(*executor);
    const std::optional<SubscriptionData> confirmed = co_await reader.searchRow(id);
    if (!confirmed) co_return 0;
    // Without a confirmation callback nothing is deleted.
    if (!confirm) co_return 0;
    const bool agreed = co_await confirm(*confirmed);
    if (!agreed) co_return 0;
    // Other updates are disturbed only after the user agreed; a declined question leaves them
    // running.
    forgetPending_(id);
    const std::uint64_t token = beginUpdate_(id);
    std::exception_ptr failure;
    std::int64_t deleted = 0;
    try {
      const SubscriptionData expected = *confirmed;
      auto body = [this, id, token, expected](Transaction& tx) -> QCoro::Task<std::int64_t> {
        ensureCurrent_(id, token);
        SubscriptionDao dao(tx);
        const std::optional<SubscriptionData> current = co_await dao.searchRow(id);
        // The whole row must still equal the one shown to the user. If a refresh altered it during
        // the question, for example its timestamp, the deletion is dropped and 0 is returned.
        if (!current || !(*current == expected)) throw SupersededSubscriptionUpdate();
        const std::int64_t count = co_await dao.deleteRow(id);
        ensureCurrent_(id, token);
        co_return count;
      };
      deleted = co_await executor->transaction(std::move(body));
    } catch (const SupersededSubscriptionUpdate&) {
      // Unlike a save, an overtaken deletion is not an error for the caller.
      deleted = 0;
    } catch (...) {
      failure = std::current_exception();
    }
    finishUpdate_(id, token);
    if (failure) std::rethrow_exception(failure);
    if (deleted > 0) co_await SubscriptionExpiryReminders::sync();
    co_return deleted;
  };
  co_return co_await tracker_.track(std::move(operation));
}

// Downloads the subscription anew and, once confirmed, replaces its servers, settings and provider
// data under the same id and name. Success with a count of 0 means the user declined; a completed
// re-install has a count above 0.
QCoro::Task<SubscriptionInsertResult> SubscriptionService::reinstallSubscription(std::int64_t id,
                                                                                 ConfirmOrdinary confirmOrdinary,
                                                                                 ConfirmRow confirm) {
  (void)confirmOrdinary;
  auto operation = [this, id, confirm]() -> QCoro::Task<SubscriptionInsertResult> {
    SubscriptionDao reader(db_);
    const std::optional<SubscriptionData> stored = co_await reader.searchRow(id);
    if (!stored) co_return SubscriptionInsertResult{SubscriptionUpdateResult::notFound, 0, 0, nullptr};
    // Only the address is carried over. Without keys or a mode, the load is made as for a newly
    // added panel subscription and the provider's content decides the mode.
    SubscriptionInput input;
    input.url = stored->url;
    input.panel = SubscriptionPanel::remnawave;
    SubscriptionLoadResult load = co_await loadRows_(input);
    if (!load.hasUsableRows()) {
      // A load can report success and still have no usable rows. It becomes invalidContent, so
      // that success with 0 stays reserved for a declined question.
      const auto code =
          load.result == SubscriptionUpdateResult::success ? SubscriptionUpdateResult::invalidContent : load.result;
      co_return SubscriptionInsertResult{code, 0, 0, load.error};
    }
    bool agreed = false;
    // The question comes after the download, so the user is not asked to replace servers with a
    // load that has already failed. A missing callback counts as declined.
    if (confirm) agreed = co_await confirm(*stored);
    if (!agreed) co_return SubscriptionInsertResult{SubscriptionUpdateResult::success, 0, 0, nullptr};

    // The new load replaces the old servers and provider data only now that it has succeeded,
    // in one transaction: a failure anywhere leaves the subscription as it was.
    forgetPending_(id);
    // Taken after the question, so a refresh may run while the user decides; the comparison with
    // the stored row inside the transaction notices its changes.
    const std::uint64_t token = beginUpdate_(id);
    std::exception_ptr failure;
    SubscriptionInsertResult result{SubscriptionUpdateResult::writeFailed, 0, 0, nullptr};
    try {
      // Settles the address to store before the transaction opens. The load is moved in here and
      // comes back as resolved.load.
      Resolved resolved = co_await resolveMigration_(input, std::move(load), std::nullopt, id);
      ensureCurrent_(id, token);
      const SubscriptionData expected = *stored;
      const QDateTime now = deps_.now();
      auto body = [this, id, token, expected, resolved, input,
                   now](Transaction& tx) -> QCoro::Task<SubscriptionInsertResult> {
        ensureCurrent_(id, token);
        SubscriptionDao subscriptions(tx);
        const std::optional<SubscriptionData> current = co_await subscriptions.searchRow(id);
        if (!current || !(*current == expected)) throw SupersededSubscriptionUpdate();
        QString url = resolved.url;
        std::optional<QString> pending = resolved.pendingMigrationUrl;
        // Two subscriptions must not share an address. If the provider moved this one from A to B
        // but another row already holds B, the row keeps A and B is stored as the pending
        // migration.
        if (resolved.url != input.url && co_await subscriptions.urlExists(resolved.url, id)) {
          url = input.url;
          pending = resolved.url;
        }
        const SubscriptionLoadResult& load = resolved.load;
        // The rows are replaced as a refresh replaces them: favourites, the chosen servers and
        // those in use stay, and every stored choice names a row that still exists.
        const SubscriptionNodeReferences references = co_await referenceReader_(tx);
        ensureCurrent_(id, token);
        co_await SubscriptionRowReplacement::replaceRows(tx, id, load.rows, references);

        // A fresh subscription under the user's name: default settings, new provider data.
        SubscriptionData next = *current;
        next.url = url;
        next.userAgent = std::nullopt;
        // A panel that answered with share text is stored as generic, since its rows are ordinary
        // servers.
        next.panel = load.convertedToOrdinary ? subscriptionPanelName(SubscriptionPanel::generic)
                                              : subscriptionPanelName(SubscriptionPanel::remnawave);
        next.mode = subscriptionModeName(load.mode);
        next.ageSecretKey = std::nullopt;
        next.ageSecretKeyUnreadable = false;
        next.agePublicKey = std::nullopt;
        next.hwidEnabled = true;
        next.hwid = std::nullopt;
        next.timestamp = now;
        next.appearanceEnabled = true;
        // Old provider data goes before the new is applied, so a value missing from the new load
        // does not survive from the old one. The migration and fallback values are set last, after
        // both calls.
        clearProviderData(next);
        applyProviderData(next, load);
        next.pendingMigrationUrl = pending;
        next.fallbackDomain = load.meta ? load.meta->fallbackDomain : std::nullopt;
        // The rows are already replaced at this point, so it throws instead of returning a code: a
        // normal return would commit new rows beside the old subscription data. The save above can
        // return writeFailed because this update is its only write.
        if (!co_await subscriptions.updateRow(next)) throw StateError("update subscription failed");
        ensureCurrent_(id, token);
        co_return SubscriptionInsertResult{SubscriptionUpdateResult::success, id, load.count(), nullptr};
      };
      result = co_await db_.transaction(std::move(body));
    } catch (const SupersededSubscriptionUpdate&) {
      // An overtaken re-install reports writeFailed without a cause; other exceptions are handed
      // over in the result instead of being rethrown.
      result = SubscriptionInsertResult{SubscriptionUpdateResult::writeFailed, 0, 0, nullptr};
    } catch (...) {
      failure = std::current_exception();
      result = SubscriptionInsertResult{SubscriptionUpdateResult::writeFailed, 0, 0, failure};
    }
    finishUpdate_(id, token);
    // The ping waits for the commit, so it works on the stored new rows.
    if (result.result == SubscriptionUpdateResult::success && result.count > 0) {
      co_await SubscriptionExpiryReminders::sync();
      schedulePing_(id);
    }
    co_return result;
  };
  co_return co_await tracker_.track(std::move(operation));
}

// Counts the subscription's selectable servers and tells whether the stored selection still fits
// them. A subscription that no longer exists raises FormatError.
QCoro::Task<SubscriptionModeAvailability> SubscriptionService::modeAvailability(std::int64_t id) {
  SubscriptionDao subscriptions(db_);
  if (!co_await subscriptions.searchRow(id)) throw FormatError("Subscription no longer exists");
  CoreConfigDao configs(db_);
  std::set<std::int64_t> selectable;
  const std::vector<CoreConfigData> active = co_await configs.allActiveServerRows();
  for (const auto& row : active) {
    if (row.subId == id && ServerDisplay::fromRow(row).selectable) selectable.insert(row.id);
  }
  const ConnectionSettings settings = co_await storedSettings(db_);
  // Stays true for selections that do not concern this subscription, including a source selection
  // with another id.
  bool valid = true;
  const ServerSelection& selection = settings.selection;
  if (selection.kind == SelectionKind::server) {
    std::optional<CoreConfigData> row;
    if (selection.id) row = co_await configs.searchRow(*selection.id);
    // The chosen server's row must exist, and if it belongs to this subscription it must be
    // selectable. With servers 1 and 2 selectable here, choosing unselectable server 3 of the same
    // subscription gives 2 and false; choosing a server of another subscription gives 2 and true.
    valid = row && (row->subId != id || selectable.contains(row->id));
  } else if (selection.kind == SelectionKind::source && selection.id == id) {
    // Choosing the subscription as a whole needs at least one server that can be selected.
    valid = !selectable.empty();
  }
  co_return SubscriptionModeAvailability{static_cast<std::int64_t>(selectable.size()), valid};
}

}  // namespace tovik
