#pragma once

// How long a screen holds up the UI thread while a user works on it: a 1-ms timer on the UI
// thread keeps the gaps between its ticks (a gap is the time the thread did something else) and
// the thread's own CPU time between them, and each action's UI-thread CPU time is summed. The
// reference is a plain frame: the same window drawn again with nothing changed.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <ctime>
#include <functional>

namespace bench {

inline double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Ticks every millisecond on the UI thread and keeps the gaps between ticks.
class StallMonitor {
 public:
  StallMonitor() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      const qint64 gap = now - last_;
      longest_ = std::max(longest_, gap);
      last_ = now;
      sum_ += gap;
      ++ticks_;
      const double cpu = threadCpuMs();
      busiest_ = std::max(busiest_, cpu - lastCpu_);
      if (onTick) onTick(cpu - lastCpu_);
      lastCpu_ = cpu;
    });
  }
  // Called at each tick with the UI thread's own time since the last one (to find what took it).
  std::function<void(double busyMs)> onTick;
  void start() {
    clock_.start();
    last_ = 0;
    longest_ = 0;
    sum_ = 0;
    ticks_ = 0;
    busiest_ = 0;
    lastCpu_ = threadCpuMs();
    timer_.start();
  }
  void stop() { timer_.stop(); }
  // The longest gap between two ticks, less the interval: how long the window did not answer
  // (on a loaded machine this also holds the time the thread waited for a core).
  double longestStallMs() const { return std::max(0.0, double(longest_) / 1e6 - 1.0); }
  // The most the UI thread itself worked between two ticks: the screen's own part of a stall.
  double longestBusyMs() const { return busiest_; }
  // The mean gap between ticks (1 when nothing ever holds the thread).
  double meanGapMs() const { return ticks_ ? sum_ / 1e6 / double(ticks_) : 0; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  double sum_ = 0;
  qint64 ticks_ = 0;
  double busiest_ = 0;
  double lastCpu_ = 0;
};

// Runs the event loop until `done` holds (checked every 2 ms, the first time after 2 ms) or
// `limitMs` passed.
inline bool runUntil(const std::function<bool()>& done, int limitMs = 60000) {
  QEventLoop loop;
  QTimer check;
  check.setInterval(2);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  check.start();
  loop.exec();
  return done();
}

// Runs the event loop for `ms` milliseconds.
inline void idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs `step` every `ms` milliseconds on the event loop until it answers false.
inline void drive(int ms, const std::function<bool()>& step) {
  QEventLoop loop;
  QTimer timer;
  timer.setInterval(ms);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (!step()) loop.quit();
  });
  timer.start();
  loop.exec();
}

// The UI thread's CPU time of drawing the window again with nothing changed, mean of `rounds`.
inline double plainFrameMs(QWidget& window, int rounds = 40) {
  QApplication::processEvents();
  window.repaint();
  const double before = threadCpuMs();
  for (int i = 0; i < rounds; ++i) window.repaint();
  return (threadCpuMs() - before) / rounds;
}

// What a run of actions cost: the longest stall and busy stretch while they ran, and the mean
// UI-thread CPU time of one action with the redraw it caused.
struct ActionFigures {
  double longestStallMs = 0;
  double longestBusyMs = 0;
  double meanMs = 0;
  int actions = 0;
};

// Runs `actions` times: `act(i)` (the user's action), then the event loop until `settled()`,
// then a drawn frame, each `gapMs` apart as a user would.
inline ActionFigures measureActions(QWidget& window, int actions, int gapMs, const std::function<void(int)>& act,
                                    const std::function<bool()>& settled) {
  ActionFigures out;
  StallMonitor monitor;
  double cpu = 0;
  monitor.start();
  for (int i = 0; i < actions; ++i) {
    const double before = threadCpuMs();
    act(i);
    runUntil(settled);
    window.repaint();
    cpu += threadCpuMs() - before;
    ++out.actions;
    idle(gapMs);
  }
  monitor.stop();
  out.longestStallMs = monitor.longestStallMs();
  out.longestBusyMs = monitor.longestBusyMs();
  out.meanMs = out.actions ? cpu / out.actions : 0;
  return out;
}

}  // namespace bench
