/*
 * Loads the installed apps for a picker, filters them by a search text and keeps the list of
 * chosen packages. The choice is held apart from the app list, so a failed read or a search never
 * changes it, and finish() returns it whole, including packages hidden by the search.
 */
#include "pages/advanced/platform/android_apps_controller.h"

#include "core/errors/app_failure.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

AndroidAppsController::AndroidAppsController(QStringList selected, PageUi& ui, ReadApps readApps, QObject* parent)
    : PageCubit(AndroidAppsPageState{}, ui, parent), readApps_(std::move(readApps)) {
  // toggle() removes a single occurrence, so a package listed twice would stay chosen after being
  // switched off.
  selected.removeDuplicates();
  update([&](AndroidAppsPageState& s) { s.selected = selected; });
}

QCoro::Task<void> AndroidAppsController::load() {
  update([](AndroidAppsPageState& s) {
    s.loading = true;
    s.failed = false;
    s.failure.reset();
  });
  try {
    // Thrown inside the try, so a missing reader ends as an ordinary failed load with a message.
    if (!readApps_) throw AppFailure(FailureCategory::runtime, "installedAppsUnavailable");
    const std::vector<AndroidAppInfo> found = co_await guard(readApps_());
    // Two lists keep the order of the read within each group: for A, B, C with C chosen, the
    // result is C, A, B. The grouping is done only here, so rows don't jump when the user toggles
    // them.
    std::vector<AndroidAppInfo> chosen;
    std::vector<AndroidAppInfo> others;
    for (const AndroidAppInfo& app : found) {
      (state().selected.contains(QString::fromStdString(app.packageName)) ? chosen : others).push_back(app);
    }
    chosen.insert(chosen.end(), others.begin(), others.end());
    update([&](AndroidAppsPageState& s) { s.apps = std::move(chosen); });
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    const QString message = appFailureMessage(pageUi()->texts(), std::current_exception());
    update([&](AndroidAppsPageState& s) {
      s.failed = true;
      s.failure = message;
    });
  }
  update([](AndroidAppsPageState& s) { s.loading = false; });
}

void AndroidAppsController::search(const QString& text) {
  update([&](AndroidAppsPageState& s) { s.query = text.trimmed().toLower(); });
}

void AndroidAppsController::toggle(const QString& packageName) {
  update([&](AndroidAppsPageState& s) {
    // Switching a package off and on again moves it to the end of the choice.
    if (!s.selected.removeOne(packageName)) s.selected << packageName;
  });
}

void AndroidAppsController::finish() { pageUi()->pop(QVariant(state().selected)); }

std::vector<AndroidAppInfo> AndroidAppsController::visibleApps() const {
  std::vector<AndroidAppInfo> out;
  const QString& query = state().query;
  for (const AndroidAppInfo& app : state().apps) {
    // The query is already lower case, so only the app's side is converted. An empty query matches
    // every app.
    if (QString::fromStdString(app.name).toLower().contains(query) ||
        QString::fromStdString(app.packageName).toLower().contains(query)) {
      out.push_back(app);
    }
  }
  return out;
}

QStringList AndroidAppsController::missingPackages() const {
  QStringList out;
  for (const QString& package : state().selected) {
    // Compares with the apps of the last successful load, so the answer means something only after
    // one. The search filter applies to missing packages too.
    const bool installed = std::any_of(state().apps.begin(), state().apps.end(), [&](const AndroidAppInfo& app) {
      return QString::fromStdString(app.packageName) == package;
    });
    if (!installed && package.toLower().contains(state().query)) out << package;
  }
  return out;
}

}  // namespace tovik
