/*
 * Reads a configuration text once, keeps it beside a re-indented copy for display, and saves the
 * untouched text to a file on request. Loading ends either in the two texts or in a stored
 * failure, and exporting is possible only after the first. Cancellation never becomes page state:
 * both operations pass it on to their caller.
 */
#include "pages/advanced/config_viewer/config_file_viewer_controller.h"

#include "core/async/launch.h"
#include "core/errors/errors.h"
#include "core/tools/json.h"
#include "service/advanced/xray/runtime/runtime_diagnostic_files.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

QString configurationDisplayText(const QString& text) {
  try {
    return QString::fromStdString(writeJsonIndented(parseJson(text.toStdString())));
  } catch (const FormatError&) {
    // Not JSON: shown as it is.
    return text;
  }
}

QString ConfigFileViewerController::exportFileName() { return QStringLiteral("Velmora-runtime.json"); }

// The base is initialised before params_, so the title is copied out before params is moved from.
ConfigFileViewerController::ConfigFileViewerController(ConfigFileViewerParams params, PageUi& ui)
    : PageCubit(ConfigFileViewerPageState{params.title}, ui), params_(std::move(params)) {}

QCoro::Task<void> ConfigFileViewerController::load() {
  std::exception_ptr failure;
  QString text;
  try {
    text = co_await guard(RuntimeDiagnosticFiles::readConfiguration(params_.text));
  } catch (...) {
    failure = std::current_exception();
  }
  // Cancellation is sorted out first, so that only a real failure marks the page as failed.
  if (failure && isCancellationFailure(failure)) std::rethrow_exception(failure);
  if (failure) {
    update([&failure](ConfigFileViewerPageState& s) {
      s.loading = false;
      s.failed = true;
      s.failure = failure;
    });
    co_return;
  }
  const QString display = configurationDisplayText(text);
  update([&text, &display](ConfigFileViewerPageState& s) {
    s.text = text;
    s.displayText = display;
    s.loading = false;
  });
}

bool ConfigFileViewerController::canExport() const { return !state().loading && !state().failed && !state().exporting; }

QCoro::Task<void> ConfigFileViewerController::shareFile() {
  if (!isPageActive() || !canExport()) co_return;
  // Set before the dialog opens, so a second call made while the user is still deciding is turned
  // away by canExport().
  update([](ConfigFileViewerPageState& s) { s.exporting = true; });
  const AppLocalizations& t = pageUi()->texts();
  AppConfirmationDialog dialog;
  dialog.title = t.prototypeExportOriginalConfigurationQuestion();
  dialog.message = t.prototypeExportOriginalConfigurationWarning();
  dialog.cancelLabel = t.prototypeCancel();
  dialog.confirmLabel = t.prototypeExport();
  std::exception_ptr failure;
  try {
    // A refused confirmation is not a failure: nothing is saved, no toast appears, and control
    // goes on to clear the exporting flag.
    const bool confirmed = co_await guard(pageUi()->confirm(dialog));
    // The original text, never the pretty-printed one.
    if (confirmed) co_await guard(pageUi()->saveFile({state().text.toUtf8(), exportFileName()}));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && isCancellationFailure(failure)) std::rethrow_exception(failure);
  if (failure) {
    const AppLocalizations& texts = pageUi()->texts();
    pageUi()->toast(
        appFailureMessage(texts, failure, texts.actionResult(texts.prototypeExport(), texts.resultFailed())));
  }
  update([](ConfigFileViewerPageState& s) { s.exporting = false; });
}

}  // namespace tovik
