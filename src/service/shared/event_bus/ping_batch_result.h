#pragma once

// One latency probe's result: the bus keeps the failed ones per server.

#include <QString>

namespace tovik {

struct PingBatchResult {
  bool success = false;
  int delay = 10000;  // milliseconds; 10000 when the core reported none
  QString error;      // empty when the core gave none

  friend bool operator==(const PingBatchResult&, const PingBatchResult&) = default;
};

}  // namespace tovik
