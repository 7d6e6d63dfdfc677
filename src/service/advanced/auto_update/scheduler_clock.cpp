/*
 * Implements the scheduler's timers with QTimer and its time with the current UTC time. The timers
 * fire from the event loop of the thread that starts them, so that thread needs a running one.
 */
#include "service/advanced/auto_update/scheduler_clock.h"

#include <QTimer>

namespace tovik {

namespace {

class QtSchedulerTimer final : public SchedulerTimer {
 public:
  QtSchedulerTimer(std::chrono::milliseconds delay, bool repeat, std::function<void()> fire) {
    timer_.setSingleShot(!repeat);
    // The timer is both sender and context, so destroying it also ends the connection.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(fire));
    timer_.start(delay);
  }

 private:
  QTimer timer_;
};

class SystemSchedulerClock final : public SchedulerClock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
  std::unique_ptr<SchedulerTimer> start(std::chrono::milliseconds delay, bool repeat,
                                        std::function<void()> fire) override {
    return std::make_unique<QtSchedulerTimer>(delay, repeat, std::move(fire));
  }
};

}  // namespace

std::shared_ptr<SchedulerClock> SchedulerClock::system() {
  static const auto clock = std::make_shared<SystemSchedulerClock>();
  return clock;
}

std::int64_t wholeHoursBetween(const QDateTime& timestamp, const QDateTime& now) {
  // Example: 7,199,000 ms (1 h 59 min 59 s) gives 1, and 30 minutes into the future gives 0, not
  // -1.
  const std::int64_t micros = (now.toMSecsSinceEpoch() - timestamp.toMSecsSinceEpoch()) * 1000;
  return micros / 3'600'000'000LL;  // C++ division cuts towards zero
}

}  // namespace tovik
