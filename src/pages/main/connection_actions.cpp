/*
 * Runs connection operations for a page and turns their outcome into a plain answer: done, or not
 * done with a toast where one is due. applyConnectionChange merges a partial change into the
 * stored configuration, may ask about reconnecting, and hands the apply to runConnectionAction,
 * which sorts cancellations from real failures. The calls suspend, so the page is held by QPointer
 * and checked again after waiting. The reconnect question is one replaceable function shared by
 * the whole process.
 */
#include "pages/main/connection_actions.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "core/async/launch.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "pages/main/app_language.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/context_alert.h"
#include "pages/shared/dialog_parts.h"
#include "pages/theme/style_roles.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "service/connect/view/connection_failure.h"

namespace tovik {

namespace {

// Returned by reference so that setReconnectQuestion can replace the stored function; it is
// created on first use with the built-in dialog.
ConnectionActions::ReconnectQuestion& reconnectQuestion() {
  static ConnectionActions::ReconnectQuestion question = showApplyAndReconnectDialog;
  return question;
}

}  // namespace

bool ConnectionActions::isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  // A cancelled download or an AppFailure coded "cancelled", or a connection failure whose
  // reason is a cancellation.
  return isCancellationFailure(error) || connectionFailureReason(error) == "cancelled";
}

// An empty function restores the built-in dialog, so the stored one is never empty and can be
// called without a check.
void ConnectionActions::setReconnectQuestion(ReconnectQuestion question) {
  reconnectQuestion() = question ? std::move(question) : ReconnectQuestion(showApplyAndReconnectDialog);
}

// `action` is taken by value because a coroutine lambda reads its captures from the function
// object, which must live until the awaited task ends.
QCoro::Task<bool> ConnectionActions::runConnectionAction(QWidget* context, ConnectionCoordinator& coordinator,
                                                         Action action, bool rethrowErrors) {
  QPointer<QWidget> page(context);
  std::exception_ptr failure;
  try {
    co_await action();
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  // Comes before the cancellation check, so a caller that asked for errors receives cancellations
  // too.
  if (rethrowErrors) std::rethrow_exception(failure);
  const auto& issue = coordinator.view().issue;
  // A cancellation is the user's own doing and shows no toast. The coordinator's issue is
  // consulted as well, for a cancel that surfaces as some other exception.
  if (isCancellation(failure) || (issue && *issue == "cancelled")) co_return false;
  if (!page) co_return false;
  // A pending macOS system-extension approval would open the permission dialog here; no failure
  // on this platform carries such a permission result.
  ContextAlert::showToast(page, connectionFailureMessage(AppLanguage::instance().l10n(), failure));
  co_return false;
}

QCoro::Task<std::optional<ConnectionConfiguration>> ConnectionActions::applyConnectionChange(
    QWidget* context, ConnectionCoordinator& coordinator, Json change, Naming naming,
    std::function<QCoro::Task<void>()> validateAssets, ConnectionChangeOptions options) {
  QPointer<QWidget> page(context);
  const ConnectionCoordinator::StoredConfiguration read = co_await coordinator.storedConfiguration();
  const ConnectionConfiguration& current = read.configuration;
  Json merged = current.connection.toJson();
  // Top-level keys replace stored ones and the rest stay: {"a":1,"b":2} changed by {"b":3} gives
  // {"a":1,"b":3}. A nested object is replaced whole, not merged.
  for (auto it = change.begin(); it != change.end(); ++it) merged[it.key()] = it.value();
  ConnectionConfiguration next = current;
  next.connection = ConnectionSettings::fromJson(merged);
  const std::string expected = read.encoded;
  // Nothing would change, so the stored configuration is returned as a success without asking or
  // applying. Assets to write force the apply even when the settings are equal.
  if (next.encode() == expected && !options.writeAssets) co_return current;
  if (!page) co_return std::nullopt;

  // Decided once, before the question. If the connection comes up while the dialog is open,
  // allowReconnect stays false for this apply.
  const bool reconnect = options.affectsRuntime && coordinator.view().phase == ConnectionPhase::connected;
  if (reconnect && options.confirmReconnect) {
    // A local copy keeps the running question alive if another is installed while it waits.
    ReconnectQuestion question = reconnectQuestion();
    const QString name = naming ? naming(next.connection) : QString();
    const bool yes = co_await question(page, name);
    if (!yes) co_return std::nullopt;
  }
  if (!page) co_return std::nullopt;

  // Carries the result out of the action, which itself returns nothing. It is shared so that each
  // copy of the lambda fills the same slot.
  auto stored = std::make_shared<std::optional<ConnectionConfiguration>>();
  ConnectionCoordinator* target = &coordinator;
  Action apply = [target, next, options, validateAssets, expected, reconnect, stored]() -> QCoro::Task<void> {
    ConnectionApplyOptions applyOptions;
    applyOptions.affectsRuntime = options.affectsRuntime;
    applyOptions.allowReconnect = reconnect && options.affectsRuntime;
    // Passes on the encoded text this change was merged from, so the coordinator can compare it
    // with what is stored by then.
    applyOptions.expectedConfiguration = expected;
    applyOptions.validateAssets = validateAssets;
    applyOptions.writeAssets = options.writeAssets;
    co_await target->apply(next, applyOptions);
    *stored = co_await target->configuration();
  };
  const bool done = co_await runConnectionAction(page, coordinator, apply, options.rethrowErrors);
  // No value covers a failure, a cancellation, a refused question and a page that went away;
  // callers cannot tell these apart unless rethrowErrors is set, which lets the action's
  // exceptions through.
  if (!done) co_return std::nullopt;
  const std::optional<ConnectionConfiguration> result = *stored;
  co_return result;
}

QCoro::Task<bool> showApplyAndReconnectDialog(QWidget* context, QString name) {
  const auto& l10n = AppLanguage::instance().l10n();
  // The texts are read up front and copied into the builder, so it holds no reference to the
  // language object or to this coroutine's locals.
  const QString title = l10n.prototypeApplyChange();
  const QString notice = l10n.prototypeReconnectNotice();
  const QString callout = l10n.prototypeWillUseName(name);
  const QString cancel = l10n.prototypeCancel();
  const QString confirm = l10n.prototypeApplyAndReconnect();
  AppDialogBuilder builder = [=](QWidget* dialogContext) -> AppDialog* {
    // What will be used after the change, on a plain callout with the refresh icon.
    auto* panel = new ConnectCallout(KitGlyph::refresh, callout, false);
    panel->text()->setObjectName(QStringLiteral("apply-reconnect-name"));
    ConnectDialogButton::Options no;
    no.label = cancel;
    no.action = [dialogContext] { AppDialog::pop(dialogContext, QVariant(false)); };
    no.outlined = true;
    ConnectDialogButton::Options yes;
    yes.label = confirm;
    yes.action = [dialogContext] { AppDialog::pop(dialogContext, QVariant(true)); };
    auto* noButton = new ConnectDialogButton(no);
    noButton->setObjectName(QStringLiteral("apply-reconnect-cancel"));
    auto* yesButton = new ConnectDialogButton(yes);
    yesButton->setObjectName(QStringLiteral("apply-reconnect-confirm"));
    return new AppDialog(title, notice, panel, {noButton, yesButton});
  };
  const std::optional<QVariant> answer = co_await showAppDialog(context, builder);
  // A dialog closed without a value counts as no, so only the confirm button leads to a reconnect.
  co_return answer && answer->toBool();
}

}  // namespace tovik
