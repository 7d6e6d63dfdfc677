#include "service/shared/failure/app_failure_message.h"

#include <QException>

#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/errors/failure_details.h"

namespace tovik {
namespace {

// Two-part titles are joined by a blank, a middle dot and a blank.
QString joined(const QString& first, const QString& second) { return first + QStringLiteral(" \u00B7 ") + second; }

// The first title a core start or stop code gives along the chain of AppFailure causes.
std::optional<QString> coreTitle(const AppLocalizations& l10n, std::exception_ptr error) {
  while (error) {
    try {
      std::rethrow_exception(error);
    } catch (const AppFailure& failure) {
      if (auto title = nativeOperationFailureTitle(l10n, failure.code())) return title;
      const auto* cause = failure.cause().error();
      error = cause ? *cause : nullptr;
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

QString categoryTitle(const AppLocalizations& l10n, FailureCategory category) {
  switch (category) {
    case FailureCategory::configuration: return joined(QStringLiteral("Xray"), l10n.resultFailed());
    case FailureCategory::network: return joined(l10n.prototypeDownload(), l10n.resultFailed());
    case FailureCategory::permission: return l10n.prototypePermissionNotGranted();
    default: return l10n.resultFailed();
  }
}

// The detail line in the window's language for failures whose own text would be a library's
// (the database engine, the platform channel) or a parser's offset; none for the rest, whose
// technical line is shown as it is.
std::optional<QString> detailsInUserWords(const AppLocalizations& l10n, const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const AppFailure& failure) {
    const auto* cause = failure.cause().error();
    if (!cause || failure.code() == "cleanupBeforeDelete") return std::nullopt;
    return detailsInUserWords(l10n, *cause);
  } catch (const JsonSyntaxError& e) {
    return joined(l10n.validationJsonInvalid(), l10n.jsonEditorErrorLocation(e.line(), e.column()));
  } catch (const SqliteError&) {
    return l10n.failureDataUnavailable();
  } catch (const NativePlatformError& e) {
    if (e.code() == "channel-error") return l10n.failurePlatformUnavailable();
    return std::nullopt;
  } catch (const QUnhandledException& e) {
    return detailsInUserWords(l10n, e.exception());
  } catch (const std::exception& e) {
    // The JSON library's own failure (a member of the wrong type, say).
    if (std::string_view(e.what()).starts_with("[json.exception.")) return l10n.validationJsonInvalid();
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<QString> nativeOperationFailureTitle(const AppLocalizations& l10n, std::string_view code) {
  if (code == "startFailed") return l10n.prototypeConnectionFailed();
  if (code == "stopFailed") return l10n.actionResult(l10n.prototypeDisconnect(), l10n.resultFailed());
  if (code == "startTimeout") return joined(l10n.prototypeConnect(), l10n.prototypeTimeout());
  if (code == "stopTimeout") return joined(l10n.prototypeDisconnect(), l10n.prototypeTimeout());
  return std::nullopt;
}

QString appFailureDetails(const AppLocalizations& l10n, const std::exception_ptr& error) {
  // A full disk is the one storage failure a user can mend, whatever operation met it: it is told
  // in their words, without the path of the file it stopped.
  if (isDiskFull(error)) return l10n.diskFull();
  if (std::optional<QString> readable = detailsInUserWords(l10n, error)) return *readable;
  return QString::fromStdString(failureDetails(error)).trimmed();
}

QString appFailureMessage(const AppLocalizations& l10n, const std::exception_ptr& error,
                          const std::optional<QString>& operation) {
  QString title;
  if (auto fromCore = coreTitle(l10n, error)) {
    title = *fromCore;
  } else if (operation) {
    title = *operation;
  } else {
    title = categoryTitle(l10n, failureCategory(error));
  }
  const QString details = appFailureDetails(l10n, error);
  if (details.isEmpty() || details == title) return title;
  return title + u'\n' + details;
}

}  // namespace tovik
