/*
 * Holds the pending enable choice and port, talks to the service, and turns each outcome into page
 * state. Loading, saving and renewing the token each raise a flag, await the service under
 * guard(), and then either take over the settings it returns or show the failure text. The flags
 * together make idle() false, which keeps a second action from starting while one runs. Texts that
 * come from the service or from its exceptions pass through redacted() before they enter the
 * state.
 */
#include "pages/advanced/xray/local_api/local_api_controller.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/async/launch.h"
#include "core/errors/errors.h"
#include "core/errors/failure_details.h"
#include "service/advanced/local_api/local_api_service.h"

namespace tovik {

namespace {
const QString kRedacted = QStringLiteral("[redacted]");
}

LocalApiController::LocalApiController(LocalApiService& service, PageUi& ui, WriteClipboard writeClipboard)
    : PageCubit(LocalApiPageState{}, ui), service_(service), writeClipboard_(std::move(writeClipboard)) {
  // Without a writer from the caller the system clipboard is used. The throw matters: copyToken()
  // learns of a failed copy only through an exception.
  if (!writeClipboard_) {
    writeClipboard_ = [](const QString& text) {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (!clipboard) throw StateError("Clipboard is unavailable");
      clipboard->setText(text);
    };
  }
  // The state starts with loading set, so the switch, Save and the token actions do nothing until
  // this first load ends.
  launch(this, QStringLiteral("Load local API settings"), load());
}

// Two tokens are removed because they can differ: after a renewal the state still holds the old
// one while the caller passes the new one. Empty tokens are skipped, since replacing an empty
// string would insert the marker between all characters.
std::optional<QString> LocalApiController::redacted(QString text, const std::string& token) const {
  if (state().saved && !state().saved->token.empty()) {
    text.replace(QString::fromStdString(state().saved->token), kRedacted);
  }
  if (!token.empty()) text.replace(QString::fromStdString(token), kRedacted);
  return text;
}

std::optional<QString> LocalApiController::safeError(const std::exception_ptr& error, const std::string& token) const {
  if (!error) return std::nullopt;
  return redacted(QString::fromStdString(failureDetails(error)), token);
}

std::optional<QString> LocalApiController::serviceLastError(const std::string& token) const {
  const std::optional<std::string>& last = service_.lastError();
  if (!last) return std::nullopt;
  return redacted(QString::fromStdString(*last), token);
}

void LocalApiController::showSettings(const LocalApiSettings& settings) {
  portText_ = QString::number(settings.port);
  // Taken before the update, while the state still has the former token, so that both the former
  // and the new one are removed from the text.
  const std::optional<QString> lastError = serviceLastError(settings.token);
  update([&](LocalApiPageState& s) {
    s.saved = settings;
    s.enabled = settings.enabled;
    s.loading = s.saving = s.resetting = s.copying = false;
    s.listening = service_.listening();
    s.lastError = lastError;
    s.error.reset();
    s.portField = portText_;
    // Counts up even when the port is unchanged, so the page puts the saved text back over
    // whatever was typed.
    ++s.portFieldSerial;
  });
}

QCoro::Task<void> LocalApiController::load() {
  // A running load is not a reason to refuse here: loading is true from the start, and the
  // constructor's own call would be turned away.
  if (state().saving || state().resetting || state().copying) co_return;
  update([](LocalApiPageState& s) {
    s.loading = true;
    s.error.reset();
  });
  try {
    const LocalApiSettings settings = co_await guard(service_.load());
    showSettings(settings);
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    const std::optional<QString> error = safeError(std::current_exception());
    const std::optional<QString> lastError = serviceLastError({});
    update([&](LocalApiPageState& s) {
      s.loading = false;
      s.listening = service_.listening();
      s.lastError = lastError;
      s.error = error;
    });
  }
}

void LocalApiController::setEnabled(bool enabled) {
  if (!state().idle()) return;
  update([enabled](LocalApiPageState& s) {
    s.enabled = enabled;
    s.error.reset();
  });
}

QCoro::Task<void> LocalApiController::save() {
  if (!state().saved || !state().idle()) co_return;
  bool parsed = false;
  // Blanks around the number are accepted, so " 8080 " gives 8080; an empty text or "80a" fails to
  // parse and is reported like a port out of range.
  const int port = portText_.trimmed().toInt(&parsed, 10);
  if (!parsed || port < LocalApiSettings::kMinPort || port > LocalApiSettings::kMaxPort) {
    const QString message = pageUi()->texts().localApiPortInvalid();
    update([&message](LocalApiPageState& s) { s.error = message; });
    co_return;
  }
  const bool enabled = state().enabled;
  update([](LocalApiPageState& s) {
    s.saving = true;
    s.error.reset();
  });
  try {
    const LocalApiSettings settings = co_await guard(service_.configure(enabled, port));
    showSettings(settings);
    pageUi()->toast(pageUi()->texts().prototypeSettingsSaved());
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    const std::optional<QString> error = safeError(std::current_exception());
    const std::optional<QString> lastError = serviceLastError({});
    // The saved settings, the switch and the typed port stay as they are, so the user can correct
    // them and save again.
    update([&](LocalApiPageState& s) {
      s.saving = false;
      s.listening = service_.listening();
      s.lastError = lastError;
      s.error = error;
    });
  }
}

QCoro::Task<void> LocalApiController::copyToken() {
  if (!state().idle() || !state().saved || state().saved->token.empty()) co_return;
  update([](LocalApiPageState& s) {
    s.copying = true;
    s.error.reset();
  });
  try {
    writeClipboard_(QString::fromStdString(state().saved->token));
    update([](LocalApiPageState& s) { s.copying = false; });
    pageUi()->toast(pageUi()->texts().localApiTokenCopied());
  } catch (...) {
    // The page shows a fixed text here, not the exception's own.
    const QString message = pageUi()->texts().prototypeCopyFailed();
    update([&message](LocalApiPageState& s) {
      s.copying = false;
      s.error = message;
    });
  }
  co_return;
}

QCoro::Task<void> LocalApiController::resetToken() {
  if (!state().saved || !state().idle()) co_return;
  update([](LocalApiPageState& s) {
    s.resetting = true;
    s.error.reset();
  });
  try {
    const LocalApiSettings settings = co_await guard(service_.resetToken());
    const std::optional<QString> lastError = serviceLastError(settings.token);
    // Only the saved settings are replaced, not the pending switch or the port field as
    // showSettings() would do, so unsaved edits survive a new token.
    update([&](LocalApiPageState& s) {
      s.saved = settings;
      s.resetting = false;
      s.listening = service_.listening();
      s.lastError = lastError;
    });
    pageUi()->toast(pageUi()->texts().localApiTokenReset());
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    const std::optional<QString> error = safeError(std::current_exception());
    const std::optional<QString> lastError = serviceLastError({});
    update([&](LocalApiPageState& s) {
      s.resetting = false;
      s.listening = service_.listening();
      s.lastError = lastError;
      s.error = error;
    });
  }
}

}  // namespace tovik
