#pragma once

// One latency batch of at most five configurations through the core library. A failed call
// or a reply of the wrong shape gives failed results for the whole batch, never an exception.

#include <QCoroTask>
#include <functional>
#include <string>
#include <vector>

#include "core/bridge/libxray/ping_batch_records.h"
#include "service/shared/event_bus/ping_batch_result.h"
#include "service/shared/ping/ping_state.h"

namespace tovik {

inline constexpr std::size_t kPingBatchLimit = 5;
inline constexpr const char* kPingCountMismatch = "Invalid pingBatch response: result count does not match the request";

class PingBatchRunner {
 public:
  using CorePing = std::function<QCoro::Task<PingBatchResponse>(PingBatchRequest request)>;

  // Bound to the core library bridge.
  PingBatchRunner();
  explicit PingBatchRunner(CorePing ping) : ping_(std::move(ping)) {}

  // One result per source, in order. More than five sources: ArgumentError.
  QCoro::Task<std::vector<PingBatchResult>> run(std::vector<std::string> sources, PingState state);

  static PingBatchResult fromResponse(const PingBatchItemResponse& item);

 private:
  CorePing ping_;
};

}  // namespace tovik
