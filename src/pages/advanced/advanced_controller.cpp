/*
 * Gathers the stored policy, the connection view, the core version and the clock into one page
 * state. A change in an input leads to publish(), which builds the whole state afresh, emits it
 * and decides whether the one-second timer runs. The timer calls publish() again, so the uptime
 * advances without a change elsewhere. Once the page is inactive, publish() and the visibility
 * setters return at once and reload() starts no new watch.
 */
#include "pages/advanced/advanced_controller.h"

#include <QDateTime>
#include <QGuiApplication>

#include "core/async/launch.h"
#include "core/db/connection_config_dao.h"
#include "core/ffi/app_host_api.h"
#include "pages/advanced/uptime_text.h"
#include "service/connect/connection_configuration.h"

namespace tovik {

namespace {

// Inactive counts as visible: a window that merely lost the focus may still be on screen, so its
// uptime goes on.
bool visibleState(Qt::ApplicationState state) {
  return state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
}

std::optional<std::string> identityOf(const ConnectionView& view) {
  if (!view.runtime) return std::nullopt;
  return view.runtime->identity();
}

}  // namespace

// Policies are compared by canonical text, and two missing ones are equal. A runtime counts by its
// identity alone, so a change in its other data does not make two states differ.
bool AdvancedPageState::operator==(const AdvancedPageState& o) const {
  const bool samePolicy =
      policy.has_value() == o.policy.has_value() && (!policy || policy->canonicalText() == o.policy->canonicalText());
  return samePolicy && connection.phase == o.connection.phase && identityOf(connection) == identityOf(o.connection) &&
         connection.issue == o.connection.issue && connection.error == o.connection.error &&
         xrayVersion == o.xrayVersion && uptime == o.uptime;
}

AdvancedController::AdvancedController(AppDatabase& database, ConnectionCoordinator& coordinator,
                                       Dependencies dependencies, QObject* parent)
    : PageCubit(AdvancedPageState{}, parent), db_(database), coordinator_(coordinator), deps_(std::move(dependencies)) {
  // Filled in before the first publish(), which calls nowMs without a check.
  if (!deps_.nowMs) deps_.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  if (deps_.appVisible) {
    // A given value also leaves out the link to the application's state; setAppVisible() is then
    // what changes it.
    appVisible_ = *deps_.appVisible;
  } else if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    appVisible_ = visibleState(app->applicationState());
    stateConnection_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                               [this](Qt::ApplicationState state) { setAppVisible(visibleState(state)); });
  }
  viewConnection_ = connect(&coordinator_, &ConnectionCoordinator::viewChanged, this, [this] { publish(); });
  // The coordinator's current view and uptime are the state from the start.
  publish();
  launch(this, QStringLiteral("Watch the connection configuration"), reload());
  // Without a reader the version stays the dash.
  if (deps_.xrayVersion) launch(this, QStringLiteral("Read the core version"), readVersion());
}

AdvancedController::~AdvancedController() {
  // Cut by hand, because QObject drops its connections after this class's members are gone, and a
  // late signal would call publish() on them.
  disconnect(viewConnection_);
  disconnect(stateConnection_);
}

QCoro::Task<void> AdvancedController::reload() {
  watch_.reset();
  if (!isPageActive()) co_return;
  watch_ = ConnectionConfigDao(db_).watch();
  connect(watch_.get(), &QueryWatchBase::updated, this, [this] {
    // Dropped before parsing, so a missing row or unreadable text leaves no policy instead of the
    // previous one.
    policy_.reset();
    if (watch_ && watch_->current()) {
      try {
        policy_ =
            ConnectionConfiguration::fromJson(parseJson(watch_->current()->configurationJson.toStdString())).policy;
      } catch (const std::exception& e) {
        qWarning("Reading the stored connection configuration failed: %s", e.what());
      }
    }
    publish();
  });
  connect(watch_.get(), &QueryWatchBase::failed, this, [this](std::exception_ptr) {
    policy_.reset();
    publish();
  });
  co_return;
}

QCoro::Task<void> AdvancedController::readVersion() {
  const std::string version = co_await guard(deps_.xrayVersion());
  // An empty answer keeps the dash.
  if (!version.empty()) version_ = QString::fromStdString(version);
  publish();
}

void AdvancedController::setVisible(bool visible) {
  if (!isPageActive() || visible == visible_) return;
  visible_ = visible;
  publish();
}

void AdvancedController::setAppVisible(bool visible) {
  if (!isPageActive() || visible == appVisible_) return;
  appVisible_ = visible;
  publish();
}

void AdvancedController::publish() {
  if (!isPageActive()) return;
  const ConnectionView& view = coordinator_.view();
  std::int64_t startMs = 0;
  // Microseconds to milliseconds, to match nowMs: 2,500,000 becomes 2,500.
  if (view.runtime) startMs = view.runtime->startedAtMicroseconds() / 1000;
  const QString uptime = uptimeText(view.phase == ConnectionPhase::connected, startMs, deps_.nowMs());
  AdvancedPageState next;
  next.policy = policy_;
  next.connection = view;
  next.xrayVersion = version_;
  next.uptime = uptime;
  emitState(std::move(next));
  if (visible_ && appVisible_ && uptime != QStringLiteral("\u2014")) {
    // A running timer is left alone, so a publish() from elsewhere does not restart its second.
    if (!timer_) {
      timer_ = std::make_unique<QTimer>();
      timer_->setInterval(1000);
      connect(timer_.get(), &QTimer::timeout, this, [this] { publish(); });
      timer_->start();
    }
  } else {
    stopTimer();
  }
}

void AdvancedController::stopTimer() { timer_.reset(); }

QCoro::Task<void> AdvancedController::disposePageResources() {
  disconnect(viewConnection_);
  disconnect(stateConnection_);
  stopTimer();
  watch_.reset();
  co_return;
}

}  // namespace tovik
