#pragma once

// Time as the data-update scheduler sees it: the current time and timers. The system clock
// uses QTimer; tests hand in a clock they move by hand.

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

namespace tovik {

// A started timer; destroying it cancels it.
class SchedulerTimer {
 public:
  virtual ~SchedulerTimer() = default;
};

class SchedulerClock {
 public:
  virtual ~SchedulerClock() = default;
  virtual QDateTime now() const = 0;
  // Calls fire after delay, and again every delay when repeating, until the timer is destroyed.
  virtual std::unique_ptr<SchedulerTimer> start(std::chrono::milliseconds delay, bool repeat,
                                                std::function<void()> fire) = 0;

  static std::shared_ptr<SchedulerClock> system();
};

// Whole hours from the timestamp to now, cut towards zero (negative for a future timestamp).
std::int64_t wholeHoursBetween(const QDateTime& timestamp, const QDateTime& now);

}  // namespace tovik
