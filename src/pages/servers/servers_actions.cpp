// The servers holder's actions on servers and subscriptions, and its latency tests.

#include <QFile>
#include <algorithm>

#include "core/async/launch.h"
#include "core/db/subscription_dao.h"
#include "core/errors/app_failure.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/share/share_page_routes.h"
#include "service/servers/groups/manual_server_group_service.h"
#include "service/servers/subscription/subscription_messages.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/shared/diagnostics/diagnostic_report.h"
#include "service/shared/failure/app_failure_message.h"
#include "service/shared/ping/ping_service.h"

namespace tovik {

// Carries out what the user asks of a server or a subscription: opening its pages, asking for
// confirmation, changing what is stored and measuring latency. serverAction() and sourceAction()
// turn away a busy target and pick the method; much of the work is then wrapped in an Action and
// given to perform() with the server ids or the subscription id it concerns. A dialog can outlast
// the page, so isPageActive() is asked again after many of them. A latency test lives under one
// token in two places, its run in the page state and its cancel signal in testSignals_.
QDateTime ServersController::clockNow() const { return services_.now ? services_.now() : QDateTime::currentDateTime(); }

QString ServersController::sourceCheckedLabel(const QDateTime& checked) const {
  // The qualifier picks the free function; unqualified, this member of the same name would hide
  // it.
  return tovik::sourceCheckedLabel(texts(), checked, clockNow());
}

// No text removes the entry, so a subscription without an error has no key in sourceErrors.
// Removing an absent one does nothing.
void ServersController::setSourceError(std::int64_t subscriptionId, std::optional<QString> text) {
  update([subscriptionId, &text](ServersPageState& s) {
    if (text) {
      s.sourceErrors[subscriptionId] = *text;
    } else {
      s.sourceErrors.erase(subscriptionId);
    }
  });
}

QCoro::Task<bool> ServersController::confirmDestructive(DestructiveConfirmation confirmation) {
  // A dialog supplied with the services takes precedence; the page's own confirmation is the
  // fallback.
  if (services_.dialogs.confirmDestructive)
    co_return co_await guard(services_.dialogs.confirmDestructive(confirmation));
  AppConfirmationDialog dialog{confirmation.title,        confirmation.message,      confirmation.warning,
                               texts().prototypeCancel(), confirmation.confirmLabel, true};
  co_return co_await guard(pageUi()->confirm(dialog));
}

// Unlike confirmDestructive() there is no fallback dialog: without one supplied, the answer is no.
// A yes also counts as no if the page stopped being active while the question was open.
QCoro::Task<bool> ServersController::confirmOrdinary(QString name) {
  if (!isPageActive() || !services_.dialogs.confirmOrdinary) co_return false;
  const bool answer = co_await guard(services_.dialogs.confirmOrdinary(name));
  co_return answer&& isPageActive();
}

// --- server actions ---

QCoro::Task<void> ServersController::serverAction(CoreConfigData row, ServerAction action) {
  // A second action on a busy row is dropped, not queued.
  if (serverBusy(row)) co_return;
  switch (action) {
    case ServerAction::edit: {
      if (providerRow(row)) {
        ServerAssetService* assets = assets_.get();
        // A coroutine lambda reads its captures from the closure object, not from its own frame.
        // Keeping it in a named local holds the captures alive until perform() has been awaited;
        // this goes for the other Actions here too.
        Action work = [this, assets, row]() -> QCoro::Task<void> {
          const ServerEditDraft complete = co_await guard(assets->loadComplete(row.id));
          // The viewer shows (and exports) exactly what the provider stored, under the row's name.
          ConfigFileViewerParams params{complete.row.name, complete.text};
          co_await guard(pageUi()->push(pageRoute<ConfigFileViewerParams>(AppPageDestination::configFileViewer),
                                        std::move(params)));
        };
        co_await perform(work, {row.id});
      } else {
        co_await guard(pageUi()->push(pageRoute<ServerEditorParams>(AppPageDestination::serverEditor),
                                      ServerEditorParams{row.id}));
      }
      co_return;
    }
    // Without a group id the run belongs to no group, so testingGroup() does not count it.
    case ServerAction::test: co_await test({row}); co_return;
    case ServerAction::copy: {
      ServerAssetService* assets = assets_.get();
      const bool provider = providerRow(row);
      const QString name = labels().serverName(row);
      Action work = [this, assets, row, provider, name]() -> QCoro::Task<void> {
        // A provider row is copied as raw under a name the user gives, and no name means no copy.
        // Any other row is copied at once. The toast comes after the awaited copy, so a copy that
        // throws shows none.
        if (provider) {
          if (!services_.dialogs.askRawCopyName) co_return;
          const std::optional<QString> copyName = co_await guard(services_.dialogs.askRawCopyName(name));
          if (!copyName || !isPageActive()) co_return;
          co_await guard(assets->copyAsRaw(row.id, *copyName));
          pageUi()->toast(texts().providerRawCopySaved());
        } else {
          co_await guard(assets->copyLocal(row, texts().prototypeLocalCopy()));
          pageUi()->toast(texts().prototypeLocalCopySaved());
        }
      };
      co_await perform(work, {row.id});
      co_return;
    }
    case ServerAction::share: co_await shareAsset(SharePageParams{ShareType::config, row.id}); co_return;
    case ServerAction::move: co_await moveServer(row); co_return;
    case ServerAction::remove: co_await remove(labels().serverName(row), {row.id}); co_return;
  }
}

// Removes single servers, or a whole subscription when sourceId is given. The result is true only
// after the removal itself has finished; a declined question leaves it false.
QCoro::Task<bool> ServersController::remove(QString name, std::set<std::int64_t> ids,
                                            std::optional<std::int64_t> sourceId) {
  ServerAssetService* assets = assets_.get();
  // An Action returns nothing, so the outcome leaves through a flag shared by the closure and this
  // coroutine.
  auto removed = std::make_shared<bool>(false);
  Action work = [this, assets, name, ids, sourceId, removed]() -> QCoro::Task<void> {
    // The preview words the question and is then handed to remove(), so what is removed rests on
    // the same preview the user was asked about.
    const ServerRemoval preview = co_await guard(assets->previewRemoval(ids, sourceId));
    const AppLocalizations& t = texts();
    const RemovalLabels labels = removalLabels(t, preview.affectsRunning, preview.disconnect, t.prototypeDelete());
    // The count comes from the preview because ids is empty when sourceAction() removes a
    // subscription.
    QString warning = sourceId ? t.prototypeSourceDeleteWarning(static_cast<qint64>(preview.ids.size()))
                               : t.prototypeDeletedServerSelectionNotice();
    if (labels.reconnectNotice) warning += QStringLiteral("\n\n") + t.prototypeReconnectNotice();
    const DestructiveConfirmation question{sourceId ? t.prototypeDeleteSource() : t.prototypeDeleteServer(), name,
                                           warning, labels.confirmLabel};
    if (!co_await confirmDestructive(question)) co_return;
    co_await guard(assets->remove(preview));
    *removed = true;
    pageUi()->toast(texts().prototypeNameRemoved(name));
  };
  co_await perform(work, ids, sourceId);
  co_return *removed;
}

QCoro::Task<void> ServersController::moveServer(CoreConfigData row) {
  // Only manual servers can change their manual group; a subscription's row ends here.
  if (!ServerCatalog::isManual(row) || !services_.dialogs.askMoveTarget) co_return;
  std::vector<ManualGroupOption> options;
  for (const ManualServerGroupData& group : state().catalog.orderedManualGroups())
    options.push_back({group.id, group.name});
  const std::optional<ManualGroupTarget> target =
      co_await guard(services_.dialogs.askMoveTarget(options, row.manualGroupId));
  // Choosing the group the row is already in writes nothing: a row in group 3 with 3 chosen ends
  // here, without a toast.
  if (!target || target->id == row.manualGroupId || !isPageActive()) co_return;
  AppDatabase* database = &db_;
  const std::optional<std::int64_t> group = target->id;
  Action work = [this, database, row, group]() -> QCoro::Task<void> {
    ManualServerGroupService groups(*database);
    co_await guard(groups.move({row.id}, group));
    pageUi()->toast(texts().prototypeSettingsSaved());
  };
  co_await perform(work, {row.id});
}

QCoro::Task<void> ServersController::shareAsset(SharePageParams params) {
  co_await guard(pageUi()->push(shareRoute(), params));
}

// The row is marked in favoritingServerIds while the write runs.
QCoro::Task<void> ServersController::toggleFavorite(CoreConfigData row) {
  ServerAssetService* assets = assets_.get();
  Action work = [this, assets, row]() -> QCoro::Task<void> {
    update([&row](ServersPageState& s) { s.favoritingServerIds.insert(row.id); });
    // The failure is held back so that the mark is taken off on success and failure alike, and
    // only then thrown on to perform().
    std::exception_ptr failure;
    try {
      // The new value comes from the row as it was passed in, so running this twice with the same
      // row stores the same value and does not flip it back.
      co_await guard(assets->favorite(row.id, !row.favorite));
    } catch (const CancelledError&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    update([&row](ServersPageState& s) { s.favoritingServerIds.erase(row.id); });
    if (failure) std::rethrow_exception(failure);
  };
  co_await perform(work, {row.id});
}

QCoro::Task<void> ServersController::setAppearanceEnabled(SubscriptionData subscription, bool enabled) {
  AppDatabase* database = &db_;
  const std::int64_t id = subscription.id;
  Action work = [database, id, enabled]() -> QCoro::Task<void> {
    const bool stored = co_await SubscriptionDao(*database).setAppearanceEnabled(id, enabled);
    // The DAO reports a subscription it could not update by returning false; the throw turns that
    // into a failure perform() can see.
    if (!stored) throw AppFailure(FailureCategory::conflict, "notFound");
  };
  co_await perform(work, {}, id);
}

QCoro::Task<void> ServersController::openServerMenu(CoreConfigData row) {
  if (!services_.dialogs.showServerMenu) co_return;
  ServerMenuRequest request{labels().serverName(row), sourceName(row), providerRow(row), ServerCatalog::isManual(row)};
  const std::optional<ServerAction> action = co_await guard(services_.dialogs.showServerMenu(request));
  // serverAction() checks again whether the row is busy, which matters because that may have
  // changed while the menu was open.
  if (action && isPageActive()) co_await serverAction(row, *action);
}

// --- subscription actions ---

QCoro::Task<void> ServersController::sourceAction(SubscriptionData subscription, SourceAction action,
                                                  std::function<void()> closeCallingDialog) {
  if (sourceBusy(subscription.id)) co_return;
  switch (action) {
    case SourceAction::update: {
      Action work = [this, subscription, closeCallingDialog]() -> QCoro::Task<void> {
        co_await updateSource(subscription, closeCallingDialog);
      };
      co_await perform(work, {}, subscription.id);
      co_return;
    }
    case SourceAction::edit:
      co_await guard(pageUi()->push(pageRoute<SubscriptionEditParams>(AppPageDestination::subscriptionEdit),
                                    SubscriptionEditParams{subscription.id}));
      co_return;
    // Not wrapped in an Action here, since reinstall() and remove() each call perform()
    // themselves.
    case SourceAction::reinstall: co_await reinstall(subscription); co_return;
    case SourceAction::remove: co_await remove(subscription.name, {}, subscription.id); co_return;
  }
}

QCoro::Task<void> ServersController::updateSource(SubscriptionData subscription,
                                                  std::function<void()> closeCallingDialog) {
  SubscriptionService* subscriptions = services_.subscriptions;
  if (!subscriptions) co_return;
  // The service asks its question through this callback; a page that is no longer active answers
  // no.
  SubscriptionService::ConfirmOrdinary ordinary = [this](SubscriptionData row) -> QCoro::Task<bool> {
    co_return co_await confirmOrdinary(row.name);
  };
  const SubscriptionRefreshResult result =
      co_await guard(subscriptions->refreshSubscriptionResult(subscription, ordinary));
  if (!isPageActive()) co_return;
  // A superseded or cancelled refresh says nothing about the subscription, so an error text
  // already stored is left as it is.
  if (result.superseded || isCancellation(result.error)) co_return;
  // Success with a count of 0 does not end here: it goes on to be shown and stored as a failure.
  if (result.result == SubscriptionUpdateResult::success && result.count > 0) {
    setSourceError(subscription.id, std::nullopt);
    co_return;
  }
  const QString message = subscriptionFailureMessage(texts(), result.result, result.error, true);
  // Stored before the dialog is considered, so the error is in the page state even where no
  // failure dialog is supplied.
  setSourceError(subscription.id, message);
  if (!services_.dialogs.showUpdateFailure) co_return;
  // The note that no usable server was recognised and the stored ones were kept fits every failure
  // but a vanished subscription and a save that failed (the servers were recognised, a full disk
  // for one refused to store them).
  const bool kept =
      result.result != SubscriptionUpdateResult::notFound && result.result != SubscriptionUpdateResult::writeFailed;
  SourceUpdateFailure failure{subscription.name, message, kept};
  // The error dialog never opens over the dialog the update was started from.
  if (closeCallingDialog) closeCallingDialog();
  co_await guard(services_.dialogs.showUpdateFailure(failure));
}

QCoro::Task<void> ServersController::reinstall(SubscriptionData subscription) {
  SubscriptionService* subscriptions = services_.subscriptions;
  if (!subscriptions || sourceBusy(subscription.id)) co_return;
  ServerAssetService* assets = assets_.get();
  Action work = [this, assets, subscriptions, subscription]() -> QCoro::Task<void> {
    SubscriptionService::ConfirmOrdinary ordinary = [this](SubscriptionData row) -> QCoro::Task<bool> {
      co_return co_await confirmOrdinary(row.name);
    };
    // Asked with the row the service passes in, not the one the action began with, so the name and
    // the effect on a running connection are those of the stored subscription.
    SubscriptionService::ConfirmRow confirm = [this, assets](SubscriptionData stored) -> QCoro::Task<bool> {
      if (!isPageActive()) co_return false;
      const ServerRemoval preview = co_await guard(assets->previewRemoval({}, stored.id));
      const AppLocalizations& t = texts();
      const RemovalLabels labels = removalLabels(t, preview.affectsRunning, preview.disconnect, t.reinstallAction());
      QString warning = t.reinstallSourceWarning();
      if (labels.reconnectNotice) warning += QStringLiteral("\n\n") + t.prototypeReconnectNotice();
      const bool confirmed =
          co_await confirmDestructive({t.reinstallSourceQuestion(), stored.name, warning, labels.confirmLabel});
      // A yes given after the page stopped being active must not start the reinstall.
      co_return confirmed&& isPageActive();
    };
    const SubscriptionInsertResult result =
        co_await guard(subscriptions->reinstallSubscription(subscription.id, ordinary, confirm));
    if (!isPageActive() || isCancellation(result.error)) co_return;
    if (result.result == SubscriptionUpdateResult::success) {
      // A success with subscription id 0 ends without a toast.
      if (result.subscriptionId != 0) pageUi()->toast(texts().reinstallSourceDone(subscription.name));
      co_return;
    }
    // The failure goes only into the source's error text; no dialog opens here, unlike in
    // updateSource().
    setSourceError(subscription.id, subscriptionFailureMessage(texts(), result.result, result.error));
  };
  co_await perform(work, {}, subscription.id);
}

QCoro::Task<void> ServersController::openSupportUrl(QString text) {
  const std::optional<QUrl> url = supportUrl(text);
  // Text that yields no URL is ignored without a message.
  if (!url) co_return;
  co_await guard(pageUi()->openUrl(*url));
}

QCoro::Task<void> ServersController::shareDiagnostics(SubscriptionData subscription) {
  auto diagnostics = services_.diagnostics;
  if (!diagnostics) {
    diagnostics = [](SubscriptionData row) -> QCoro::Task<DiagnosticReportFile> {
      DiagnosticReport report;
      // The report is a local of this coroutine, so build() is awaited while the report still
      // exists.
      co_return co_await report.build(std::move(row));
    };
  }
  Action work = [this, diagnostics, subscription]() -> QCoro::Task<void> {
    const DiagnosticReportFile file = co_await guard(diagnostics(subscription));
    QFile written(file.path);
    // Thrown so that an unreadable report fails the action before the save dialog opens.
    if (!written.open(QIODevice::ReadOnly)) throw StateError("Cannot read the diagnostics report");
    SaveFileRequest request{written.readAll(), file.name};
    // The request carries the file's contents, not its path. A save that returns false shows no
    // toast.
    if (co_await guard(pageUi()->saveFile(request))) pageUi()->toast(texts().diagnosticsSaved());
  };
  co_await perform(work, {}, subscription.id);
}

// Covers all subscriptions at once, so it does not go through perform() with a single id and shows
// its own failures as a toast.
QCoro::Task<void> ServersController::refreshAllSources() {
  SubscriptionService* subscriptions = services_.subscriptions;
  if (!subscriptions) co_return;
  SubscriptionService::ConfirmOrdinary ordinary = [this](SubscriptionData row) -> QCoro::Task<bool> {
    co_return co_await confirmOrdinary(row.name);
  };
  SubscriptionService::RefreshResults results;
  try {
    results = co_await guard(subscriptions->refreshAll(ordinary));
  } catch (const CancelledError&) {
    // Must come before the general handler, which would swallow the cancellation and end as if the
    // refresh had merely failed.
    throw;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (isPageActive() && !isCancellation(error)) pageUi()->toast(appFailureMessage(texts(), error));
    co_return;
  }
  const QString message = subscriptionRefreshMessage(texts(), results);
  if (!message.isEmpty()) pageUi()->toast(message);
}

QCoro::Task<void> ServersController::openSourceDetails(SubscriptionData subscription,
                                                       std::shared_ptr<const ServerDetailActions> actions) {
  // Callers may pass no actions; the holder's own are used then.
  if (!actions) actions = detailActions_;
  co_await guard(pageUi()->push(pageRoute<ServerSourceParams>(AppPageDestination::sourceDetails),
                                ServerSourceParams{this, subscription.id, std::move(actions)}));
}

// --- latency tests ---

bool ServersController::canTest(const CoreConfigData& row) const { return state().catalog.outboundEligible(row); }

bool ServersController::testingGroup(const QString& groupId) const {
  return std::any_of(state().serverTests.begin(), state().serverTests.end(),
                     [&groupId](const auto& entry) { return entry.second.groupId == groupId; });
}

bool ServersController::cancellingGroup(const QString& groupId) const {
  // all_of is true when no run belongs to the group, so an idle group has to be ruled out first.
  // With two runs, one cancelled and one not, the answer is false.
  if (!testingGroup(groupId)) return false;
  return std::all_of(state().serverTests.begin(), state().serverTests.end(), [&groupId](const auto& entry) {
    return entry.second.groupId != groupId || entry.second.cancelling;
  });
}

// Only asks the runs to stop. Their entries stay, marked as cancelling, until test() removes them
// when each run ends.
void ServersController::cancelTest(const QString& groupId) {
  // Tokens are collected first because the update below changes the very map this loop reads.
  std::vector<std::uint64_t> tokens;
  for (const auto& [token, run] : state().serverTests) {
    if (run.groupId == groupId) tokens.push_back(token);
  }
  update([&tokens](ServersPageState& s) {
    for (const std::uint64_t token : tokens) s.serverTests[token].cancelling = true;
  });
  for (const std::uint64_t token : tokens) {
    // Looked up with find() because test() erases the signal once its run is over.
    if (const auto it = testSignals_.find(token); it != testSignals_.end()) it->second.cancel();
  }
}

QCoro::Task<bool> ServersController::confirmManualTest(const ScreenShown& screenShown) {
  // While one question is open, a further test is refused and not queued behind it.
  if (testConfirmationOpen_ || !screenShown()) co_return false;
  const ConnectionView view = coordinator_.view();
  QString title;
  if (view.phase == ConnectionPhase::connected) {
    title = texts().pingVpnActiveTitle();
  } else if (view.phase == ConnectionPhase::connecting || view.phase == ConnectionPhase::disconnecting) {
    title = texts().pingVpnChangingTitle();
  } else if (view.phase == ConnectionPhase::failed && view.canDisconnect()) {
    title = texts().pingVpnPossiblyActiveTitle();
  } else {
    // In any other phase, and after a failure that leaves nothing to disconnect, the test goes
    // ahead without a question.
    co_return true;
  }
  testConfirmationOpen_ = true;
  AppConfirmationDialog dialog{
      title, std::nullopt, texts().pingVpnWarning(), texts().prototypeCancel(), texts().pingContinueTest(), false};
  bool answer = false;
  try {
    answer = co_await guard(pageUi()->confirm(dialog));
  } catch (...) {
    // The flag has to be cleared on this path too, or every later test would be refused.
    testConfirmationOpen_ = false;
    throw;
  }
  testConfirmationOpen_ = false;
  co_return answer;
}

QCoro::Task<void> ServersController::test(std::vector<CoreConfigData> rows, std::optional<QString> groupId,
                                          ScreenShown screenShown) {
  PingService* ping = services_.ping;
  // Without a check from the caller, the page being the current one decides whether the test may
  // still start.
  if (!screenShown) screenShown = [this] { return pageUi()->isCurrent(); };
  if (!ping) co_return;
  std::vector<std::int64_t> ids;
  for (const CoreConfigData& row : rows) {
    // Rows that cannot be tested are dropped and repeated ids are kept once, in first-seen order:
    // 5, 8, 5 becomes 5, 8.
    if (canTest(row) && std::find(ids.begin(), ids.end(), row.id) == ids.end()) ids.push_back(row.id);
  }
  if (ids.empty()) co_return;
  if (groupId && testingGroup(*groupId)) co_return;
  if (!co_await confirmManualTest(screenShown) || !isPageActive()) co_return;
  // Asked a second time because the confirmation may have been open for a while: the screen can be
  // gone, or another test of the same group can have started.
  if (!screenShown() || (groupId && testingGroup(*groupId))) co_return;

  // The counter only goes up, so a run that ends late removes its own entries and not those of a
  // newer run.
  const std::uint64_t token = ++nextTestToken_;
  const CancellationSignal signal;
  // This copy is the one cancelTest() cancels; the other goes with the work to the ping service.
  // It is stored before the run appears in the state, so a visible run can be cancelled.
  testSignals_.emplace(token, signal);
  update([token, &groupId](ServersPageState& s) { s.serverTests[token] = ServerTestRun{false, groupId}; });
  Action work = [this, ping, ids, signal]() -> QCoro::Task<void> {
    co_await guard(ping->pingConfigIds(ids, true, signal));
  };
  co_await run(work);
  // Once both entries are gone, testingGroup() no longer counts this run and its group can be
  // tested again.
  testSignals_.erase(token);
  update([token](ServersPageState& s) { s.serverTests.erase(token); });
}

}  // namespace tovik
