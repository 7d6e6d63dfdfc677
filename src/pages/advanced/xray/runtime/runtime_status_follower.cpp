/*
 * Keeps a copy of the connection view, the core version and an uptime text, and emits changed()
 * when a view, a version or a timer tick arrives. setVisible() and the view's phase together
 * decide whether the timer runs.
 */
#include "pages/advanced/xray/runtime/runtime_status_follower.h"

#include "core/async/launch.h"
#include "pages/advanced/xray/runtime/runtime_status_rules.h"
#include "service/connect/coordinator/connection_coordinator.h"

namespace tovik {

RuntimeStatusFollower::RuntimeStatusFollower(ConnectionCoordinator& coordinator, ReadVersion readVersion,
                                             QObject* parent)
    : QObject(parent), view_(coordinator.view()), version_(kUnknownValue) {
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] {
    refreshUptime();
    emit changed();
  });
  connect(&coordinator, &ConnectionCoordinator::viewChanged, this, [this](const ConnectionView& view) {
    view_ = view;
    refreshUptime();
    refreshTimer();
    emit changed();
  });
  refreshUptime();
  // Without a callback the version stays at kUnknownValue, the same value an empty answer gives.
  if (readVersion) launch(this, QStringLiteral("Read core version"), this->readVersion(std::move(readVersion)));
}

QCoro::Task<void> RuntimeStatusFollower::readVersion(ReadVersion read) {
  const std::string version = co_await read();
  version_ = version.empty() ? kUnknownValue : QString::fromStdString(version);
  emit changed();
}

void RuntimeStatusFollower::setVisible(bool visible) {
  visible_ = visible;
  refreshUptime();
  refreshTimer();
}

void RuntimeStatusFollower::refreshUptime() { uptime_ = uptimeText(view_, std::chrono::system_clock::now()); }

void RuntimeStatusFollower::refreshTimer() {
  const bool tick = visible_ && view_.phase == ConnectionPhase::connected;
  // start() on a running timer would begin its interval again, so frequent view changes could hold
  // back the tick.
  if (tick && !timer_.isActive()) timer_.start();
  if (!tick) timer_.stop();
}

}  // namespace tovik
