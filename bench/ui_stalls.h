#pragma once

// How long a screen holds up the UI thread while a user works on it: a 1-ms timer on the UI
// thread keeps the gaps between its ticks (a gap is the time the thread did something else) and
// the thread's own CPU time between them. What the thread did between two ticks is one of its
// turns; the measuring's own work (the ticks, the checks that wait for a screen to settle) is
// left out of every turn, so a screen that waits for a list made off the thread is charged only
// for what it did itself. The reference is a plain frame: the same window drawn again with
// nothing changed.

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

// The UI thread's time spent by the measuring itself since the stall monitor's last tick (the
// checks of runUntil add theirs); the monitor takes it out of the turn it fell in.
inline double& harnessCpuMs() {
  static double spent = 0;
  return spent;
}

// A turn shorter than this is the event loop waking for a tick, or the machine's own noise (an
// idle window on this machine: nine turns in ten under 0.06 ms, 99 in 100 under 0.4 ms): left
// out, as what a screen does in it cannot hold up a user.
constexpr double kTurnFloorMs = 0.25;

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
      const double turn = closeTurn();
      if (onTick) onTick(turn);
      // The tick's own work is no part of the next turn.
      lastCpu_ = threadCpuMs();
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
    turnSum_ = 0;
    turns_ = 0;
    harnessCpuMs() = 0;
    lastCpu_ = threadCpuMs();
    timer_.start();
  }
  void stop() {
    timer_.stop();
    // The stretch since the last tick is a turn too.
    closeTurn();
  }
  // The longest gap between two ticks, less the interval: how long the window did not answer
  // (on a loaded machine this also holds the time the thread waited for a core).
  double longestStallMs() const { return std::max(0.0, double(longest_) / 1e6 - 1.0); }
  // The most the UI thread itself worked between two ticks: the screen's own part of a stall.
  double longestBusyMs() const { return busiest_; }
  // The mean gap between ticks (1 when nothing ever holds the thread).
  double meanGapMs() const { return ticks_ ? sum_ / 1e6 / double(ticks_) : 0; }
  // The mean of the turns in which the thread did work (the user's actions, the frames they
  // caused, the screen's own timers), each as the thread's own time.
  double meanTurnMs() const { return turns_ ? turnSum_ / double(turns_) : 0; }
  int turns() const { return static_cast<int>(turns_); }
  // The thread's own time in those turns, over the whole run.
  double workedMs() const { return turnSum_; }

 private:
  // Ends the turn running since the last tick: the thread's own work in it, less the measuring's
  // checks; kept when it is more than the event loop's waking.
  double closeTurn() {
    const double turn = std::max(0.0, threadCpuMs() - lastCpu_ - harnessCpuMs());
    harnessCpuMs() = 0;
    lastCpu_ = threadCpuMs();
    busiest_ = std::max(busiest_, turn);
    if (turn >= kTurnFloorMs) {
      turnSum_ += turn;
      ++turns_;
    }
    return turn;
  }

  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  double sum_ = 0;
  qint64 ticks_ = 0;
  double busiest_ = 0;
  double turnSum_ = 0;
  qint64 turns_ = 0;
  double lastCpu_ = 0;
};

// Runs the event loop until `done` holds (checked every 2 ms, the first time after 2 ms) or
// `limitMs` passed.
inline bool runUntil(const std::function<bool()>& done, int limitMs = 60000) {
  QEventLoop loop;
  QTimer check;
  check.setInterval(2);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    const double before = threadCpuMs();
    if (done()) loop.quit();
    harnessCpuMs() += threadCpuMs() - before;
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
// With `gapMs`, each frame is drawn after that long idle, as actions that come that far apart
// draw theirs: a frame drawn straight after another finds the processor's caches warm and costs
// a half to two thirds of one drawn after a pause of a few milliseconds.
inline double plainFrameMs(QWidget& window, int rounds = 40, int gapMs = 0) {
  QApplication::processEvents();
  window.repaint();
  double spent = 0;
  for (int i = 0; i < rounds; ++i) {
    if (gapMs > 0) idle(gapMs);
    const double before = threadCpuMs();
    window.repaint();
    spent += threadCpuMs() - before;
  }
  return spent / rounds;
}

// What a run of actions cost: the longest stall and busy stretch while they ran, the mean of the
// UI thread's turns (the figure set beside a plain frame), and the thread's whole time for one
// action with the frames it caused.
struct ActionFigures {
  double longestStallMs = 0;
  double longestBusyMs = 0;
  double meanMs = 0;
  double perActionMs = 0;
  int actions = 0;
};

inline ActionFigures figuresOf(const StallMonitor& monitor, int actions) {
  ActionFigures out;
  out.longestStallMs = monitor.longestStallMs();
  out.longestBusyMs = monitor.longestBusyMs();
  out.meanMs = monitor.meanTurnMs();
  out.actions = actions;
  out.perActionMs = actions ? monitor.workedMs() / actions : 0;
  return out;
}

// Runs `actions` times: `act(i)` (the user's action), then the event loop until `settled()`
// and `gapMs` more, as a user would wait before the next; the frames the action asked for are
// drawn by the event loop in that time, as the window draws them.
inline ActionFigures measureActions(int actions, int gapMs, const std::function<void(int)>& act,
                                    const std::function<bool()>& settled) {
  StallMonitor monitor;
  monitor.start();
  for (int i = 0; i < actions; ++i) {
    act(i);
    runUntil(settled);
    idle(gapMs);
  }
  monitor.stop();
  return figuresOf(monitor, actions);
}

}  // namespace bench
