/*
 * Holds the page state for the Android automation settings: reading them, switching automation on
 * or off, resetting the token, copying texts and opening the help. Both changes go through
 * write(), which allows one at a time and needs settings that have been read, so load() must
 * succeed first. Failures end as text in the state, and those of reading and writing first have
 * their tokens masked.
 */
#include "pages/advanced/platform/android_automation_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrl>

#include "core/errors/failure_details.h"

namespace tovik {

namespace {

// The host's tokens: two letters, "_", then 43 characters of the URL-safe Base64 alphabet.
const QRegularExpression& tokenPattern() {
  static const QRegularExpression pattern(QStringLiteral("tv_[A-Za-z0-9_-]{43}"));
  return pattern;
}

}  // namespace

// service_ copies from dependencies, which deps_ then moves from, so service_ has to be
// initialised first. Without a supplied service a default one is used.
AutomationController::AutomationController(PageUi& ui, Dependencies dependencies, QObject* parent)
    : PageCubit(AutomationPageState{}, ui, parent),
      service_(dependencies.service.value_or(AndroidAutomationService())),
      deps_(std::move(dependencies)) {
  if (!deps_.writeClipboard) {
    deps_.writeClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  }
  // Keeps the part before the first underscore, so "zh_CN" gives "zh", the form helpUrl() compares
  // with.
  if (!deps_.languageCode) deps_.languageCode = [this] { return pageUi()->texts().localeName().section('_', 0, 0); };
}

QString AutomationController::safeErrorText(const std::exception_ptr& error) {
  QString text = QString::fromStdString(failureDetails(error));
  // The pattern isn't anchored and replace() handles each match, so tokens in the middle of a
  // longer message are masked as well.
  return text.replace(tokenPattern(), QStringLiteral("[redacted]"));
}

QStringList AutomationController::broadcastParameters() {
  return {QStringLiteral("Target: Broadcast Receiver"),
          QStringLiteral("Package: tech.halvern.tovik"),
          QStringLiteral("Class: net.ostermark.velmora.automation.VpnAutomationReceiver"),
          QStringLiteral("START: tech.halvern.tovik.action.START_VPN"),
          QStringLiteral("STOP: tech.halvern.tovik.action.STOP_VPN"),
          QStringLiteral("Extra: token (String)")};
}

QUrl AutomationController::helpUrl(const QString& languageCode) {
  // Stays empty for languages other than the two below, which gives the address without a language
  // part.
  QString prefix;
  if (languageCode == QStringLiteral("zh")) prefix = QStringLiteral("/zh");
  if (languageCode == QStringLiteral("ru")) prefix = QStringLiteral("/ru");
  return QUrl(QStringLiteral("https://docs.tovik.app") + prefix + QStringLiteral("/docs/advanced/android/#automation"));
}

QCoro::Task<void> AutomationController::load() {
  update([](AutomationPageState& s) {
    s.loading = true;
    s.error.reset();
  });
  try {
    const AndroidAutomationSettings settings = co_await guard(service_.read());
    update([&](AutomationPageState& s) {
      s.saved = settings;
      s.loading = false;
    });
  } catch (const CancelledError&) {
    // Passed on without touching the state, unlike the failures handled below.
    throw;
  } catch (...) {
    const QString message = safeErrorText(std::current_exception());
    update([&](AutomationPageState& s) {
      s.loading = false;
      s.error = message;
    });
  }
}

// Runs one change of the settings. kind names it in the state while it runs, which also blocks
// other changes; action does the work and returns the resulting settings.
QCoro::Task<void> AutomationController::write(const QString& kind,
                                              std::function<QCoro::Task<AndroidAutomationSettings>()> action) {
  if (state().writing || !state().saved) co_return;
  update([&](AutomationPageState& s) {
    s.writing = kind;
    s.error.reset();
  });
  try {
    const AndroidAutomationSettings settings = co_await guard(action());
    update([&](AutomationPageState& s) {
      // The state takes what the service returned rather than the value asked for. After a
      // failure, saved keeps the earlier settings.
      s.saved = settings;
      s.writing.reset();
    });
    pageUi()->toast(pageUi()->texts().prototypeSettingsSaved());
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    const QString message = safeErrorText(std::current_exception());
    update([&](AutomationPageState& s) {
      s.writing.reset();
      s.error = message;
    });
  }
}

QCoro::Task<void> AutomationController::setEnabled(bool value) {
  co_await write(QStringLiteral("enable"), [this, value] { return service_.setEnabled(value); });
}

QCoro::Task<void> AutomationController::resetToken() {
  // Checked before the dialog, so the user isn't asked about a reset that can't run: one during
  // another write, before the settings are read, or while automation is off.
  if (state().writing || !state().saved || !state().saved->enabled) co_return;
  const AppLocalizations& t = pageUi()->texts();
  AppConfirmationDialog dialog;
  dialog.title = t.localApiResetToken();
  dialog.message = t.automationResetConfirm();
  dialog.cancelLabel = t.prototypeCancel();
  dialog.confirmLabel = t.buttonOK();
  const bool confirmed = co_await guard(pageUi()->confirm(dialog));
  if (!confirmed) co_return;
  // write() checks again for a running change, since one may have started while the dialog was
  // open.
  co_await write(QStringLiteral("reset"), [this] { return service_.resetToken(); });
}

QCoro::Task<void> AutomationController::copy(const QString& kind, const QString& text) {
  // Tracked by kind, so copying one text doesn't block copying another.
  if (state().copying.contains(kind)) co_return;
  update([&](AutomationPageState& s) { s.copying.insert(kind); });
  try {
    deps_.writeClipboard(text);
    update([&](AutomationPageState& s) { s.copying.remove(kind); });
    pageUi()->toast(pageUi()->texts().automationCopied());
  } catch (...) {
    // The user gets a general message instead of the exception's own text, which could hold the
    // token being copied.
    const QString message = pageUi()->texts().prototypeCopyFailed();
    update([&](AutomationPageState& s) {
      s.copying.remove(kind);
      s.error = message;
    });
  }
  co_return;
}

QCoro::Task<void> AutomationController::openHelp() {
  // Ignores further presses until the pending request to open the help has been answered.
  if (state().openingHelp) co_return;
  update([](AutomationPageState& s) { s.openingHelp = true; });
  const QUrl url = helpUrl(deps_.languageCode());
  const bool opened = co_await guard(pageUi()->openUrl(url));
  update([&](AutomationPageState& s) {
    s.openingHelp = false;
    // A refusal is reported by the return value, not by an exception, so it is turned into an
    // error text here.
    if (!opened) s.error = QStringLiteral("No application could open this link.");
  });
}

}  // namespace tovik
