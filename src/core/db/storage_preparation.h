#pragma once

// The first start-up step: opens the process-wide database once per process. On failure it
// forgets its result and resets the database, so a retry opens it afresh.

#include <QCoroTask>

namespace tovik {

class StoragePreparation {
 public:
  // True when the database file did not exist before (a first run). The result is kept;
  // concurrent callers share one attempt.
  static QCoro::Task<bool> ensureReady();
  // Forgets the kept result (tests).
  static void forget();
};

}  // namespace tovik
