#include "service/shared/failure/app_failure_message.h"

#include "core/errors/app_failure.h"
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

}  // namespace

std::optional<QString> nativeOperationFailureTitle(const AppLocalizations& l10n, std::string_view code) {
  if (code == "startFailed") return l10n.prototypeConnectionFailed();
  if (code == "stopFailed") return l10n.actionResult(l10n.prototypeDisconnect(), l10n.resultFailed());
  if (code == "startTimeout") return joined(l10n.prototypeConnect(), l10n.prototypeTimeout());
  if (code == "stopTimeout") return joined(l10n.prototypeDisconnect(), l10n.prototypeTimeout());
  return std::nullopt;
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
  const QString details = QString::fromStdString(failureDetails(error)).trimmed();
  if (details.isEmpty() || details == title) return title;
  return title + u'\n' + details;
}

}  // namespace tovik
