/*
 * Compares the running version with the release feed and publishes the outcome on the event bus.
 * runAutomaticCheck chains the other methods: the interval gate, the time stamp, checkForUpdate,
 * then the skipped-version filter. checkForUpdate can also be called alone, and then neither reads
 * nor writes the stored time and publishes no update information. Everything outside the class is
 * reached through Dependencies, whose gaps are filled on construction.
 */
#include "service/launch/update/app_update_service.h"

#include <QDebug>

#include "core/errors/failure_details.h"
#include "core/errors/handled_failure_log.h"
#include "core/network/net_client.h"
#include "core/network/user_agent.h"
#include "core/preferences/preferences_key.h"
#include "service/launch/update/git_hub_release.h"
#include "service/launch/update/semantic_version.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

// "More than 86,399,999,999 microseconds": at least a whole day in milliseconds.
constexpr qint64 kCheckIntervalMs = 86'400'000;

std::shared_ptr<AppUpdateService>& processService() {
  static std::shared_ptr<AppUpdateService> service;
  return service;
}

// Each default looks up its process-wide object when called, not here, so this service can be
// constructed before those objects are set up.
AppUpdateService::Dependencies withDefaults(AppUpdateService::Dependencies d) {
  if (!d.preferences) d.preferences = []() -> PreferencesKey& { return PreferencesKey::instance(); };
  if (!d.fetchFeed) d.fetchFeed = [] { return NetClient::instance().getJson(); };
  if (!d.eventBus) d.eventBus = [] { return AppEventBus::instance(); };
  if (!d.currentVersion) d.currentVersion = [] { return readPackageInfo().version; };
  if (!d.now) d.now = [] { return QDateTime::currentDateTime(); };
  return d;
}

// A null error marks a reply or version that was rejected without an exception; only the catch in
// checkForUpdate passes one.
AppUpdateCheckResult failed(std::exception_ptr error = nullptr) {
  return AppUpdateCheckResult{AppUpdateCheckStatus::failed, std::nullopt, std::move(error)};
}

}  // namespace

AppUpdateService& AppUpdateService::instance() {
  auto& service = processService();
  if (!service) throw StateError("The update service is not set up");
  return *service;
}

void AppUpdateService::setInstance(std::shared_ptr<AppUpdateService> service) { processService() = std::move(service); }

AppUpdateService::AppUpdateService() : AppUpdateService(Dependencies{}) {}

AppUpdateService::AppUpdateService(Dependencies dependencies) : deps_(withDefaults(std::move(dependencies))) {}

QCoro::Task<std::optional<Json>> AppUpdateService::fetchTracked() {
  AppEventBus* bus = deps_.eventBus();
  // With a bus the download runs through trackDownload; without one the feed is fetched directly,
  // so the check works with no bus present.
  if (!bus) {
    std::optional<Json> feed = co_await deps_.fetchFeed();
    co_return feed;
  }
  std::optional<Json> feed = co_await bus->trackDownload(deps_.fetchFeed);
  co_return feed;
}

QCoro::Task<AppUpdateCheckResult> AppUpdateService::checkForUpdate() {
  try {
    const QString currentText = deps_.currentVersion();
    // Parsed before the fetch, so an unreadable own version ends the check without any network
    // traffic.
    const std::optional<SemanticVersion> current = SemanticVersion::parse(currentText);
    if (!current) {
      qWarning().noquote() << "checkForUpdate invalid current version: " + currentText;
      co_return failed();
    }
    const std::optional<Json> feed = co_await fetchTracked();
    if (!feed || !feed->is_object()) co_return failed();
    // The fallback address for a feed that names no page of its own. It is built from parts so
    // that webHost can be replaced.
    QUrl releasePage;
    releasePage.setScheme(QStringLiteral("https"));
    releasePage.setHost(deps_.webHost);
    releasePage.setPath(QStringLiteral("/lorvantisk/tessaradock/releases/latest"));
    const std::optional<GitHubRelease> release = GitHubRelease::fromJson(*feed, releasePage);
    if (!release) co_return failed();
    const std::optional<SemanticVersion> latest = SemanticVersion::parse(release->tagName);
    if (!latest) {
      qWarning().noquote() << "checkForUpdate invalid release tag: " + release->tagName;
      co_return failed();
    }
    // An older feed release counts as up to date as well: running 1.2.0 against a latest 1.1.9
    // compares as negative and offers no downgrade.
    if (compareVersions(*latest, *current) <= 0) co_return AppUpdateCheckResult{AppUpdateCheckStatus::upToDate, {}, {}};
    // Passes on the parsed text, so the tag "v1.3.0" is published as "1.3.0". The skipped-version
    // test compares this text exactly.
    co_return AppUpdateCheckResult{AppUpdateCheckStatus::available, AppUpdateInfo{latest->text}, {}};
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    qWarning().noquote() << "checkForUpdate error: " + QString::fromStdString(failureDetails(error));
    co_return failed(error);
  }
}

QCoro::Task<bool> AppUpdateService::shouldRunAutomaticCheck() {
  const std::optional<QDateTime> last = co_await deps_.preferences().readAppUpdateLastCheckTimestamp();
  if (!last) co_return true;
  // A gap of 86,399,999 ms is not yet due, 86,400,000 ms is. If the clock was set back the gap is
  // negative, and the check waits until the clock has caught up.
  co_return last->msecsTo(deps_.now()) >= kCheckIntervalMs;
}

QCoro::Task<void> AppUpdateService::recordAutomaticCheck() {
  co_await deps_.preferences().saveAppUpdateLastCheckTimestamp(deps_.now());
}

QCoro::Task<bool> AppUpdateService::shouldShowAutomaticReminder(AppUpdateInfo info) {
  const std::optional<QString> skipped = co_await deps_.preferences().readAppUpdateSkippedVersion();
  // Only the identical text is held back: a skipped "1.3.0" does not silence "1.3.1".
  co_return !skipped || *skipped != info.version;
}

QCoro::Task<void> AppUpdateService::runAutomaticCheck() {
  try {
    if (!co_await shouldRunAutomaticCheck()) co_return;
    // Stamped before the fetch, so an offline start doesn't retry at every launch.
    co_await recordAutomaticCheck();
    const AppUpdateCheckResult result = co_await checkForUpdate();
    // A failed check leaves the published information as it was, whereas an up-to-date or skipped
    // result goes on to clear it by publishing nothing.
    if (result.status == AppUpdateCheckStatus::failed) co_return;
    std::optional<AppUpdateInfo> shown;
    if (result.info && co_await shouldShowAutomaticReminder(*result.info)) shown = result.info;
    if (AppEventBus* bus = deps_.eventBus()) bus->updateAppUpdateInfo(shown);
  } catch (...) {
    // The automatic check never disturbs the start-up.
    logHandledFailure("Automatic update check");
  }
}

}  // namespace tovik
