#pragma once

// Waiting for a while on the event loop of the current thread. The coroutine resumes under the
// task tag it had when it started waiting (QCoro's sleepFor resumes it under none). A context
// object ends the wait with CancelledError when it is destroyed first.

#include <chrono>

#include <QCoroTask>

class QObject;

namespace tovik {

QCoro::Task<void> delay(std::chrono::milliseconds wait);
QCoro::Task<void> delay(QObject* context, std::chrono::milliseconds wait);

}  // namespace tovik
