#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>

namespace tovik::test {

// Runs the event loop until `done` holds or `limit` passes; returns whether it holds. Bounded by
// time, not by a number of passes: a pass returns at once when no event is queued, so a count
// would end early while a worker thread is still busy on a loaded machine.
template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  QDeadlineTimer deadline(limit);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(500);
  }
  return true;
}

}  // namespace tovik::test
