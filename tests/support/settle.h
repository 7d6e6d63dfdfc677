#pragma once

// Lets the event loop run what is already queued, and what that queues in turn, until nothing
// is left: resumed coroutines, queued signals, deferred deletions. For waits on a worker
// thread use waitUntil (wait_until.h): settle does not wait for anything that is not queued yet.

#include <QCoreApplication>
#include <QEvent>

namespace tovik::test {

inline void settle(int rounds = 20) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

}  // namespace tovik::test
