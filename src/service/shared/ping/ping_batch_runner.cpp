/*
 * Sends up to five sources as one core request and pairs the reply with them by position, so
 * result i belongs to source i. Past the size check in run(), a thrown call or a miscounted reply
 * still yields one result per source.
 */
#include "service/shared/ping/ping_batch_runner.h"

#include "core/errors/errors.h"
#include "core/errors/failure_details.h"
#include "core/ffi/app_host_api.h"

namespace tovik {

namespace {

std::vector<PingBatchResult> allFailed(std::size_t count, const QString& error) {
  return std::vector<PingBatchResult>(count, PingBatchResult{false, 10000, error});
}

}  // namespace

PingBatchRunner::PingBatchRunner()
    : ping_([](PingBatchRequest request) { return AppHostApi::instance().pingBatch(std::move(request)); }) {}

PingBatchResult PingBatchRunner::fromResponse(const PingBatchItemResponse& item) {
  const QString error = QString::fromStdString(item.error.value_or(""));
  // An item without a delay counts as failed whatever its success field says; one with a delay but
  // no success field is failed too and keeps its delay.
  if (!item.delay) return PingBatchResult{false, 10000, error};
  return PingBatchResult{item.success.value_or(false), static_cast<int>(*item.delay), error};
}

QCoro::Task<std::vector<PingBatchResult>> PingBatchRunner::run(std::vector<std::string> sources, PingState state) {
  if (sources.empty()) co_return std::vector<PingBatchResult>{};
  if (sources.size() > kPingBatchLimit) {
    throw ArgumentError(std::string("Ping batch supports at most 5 configs"), std::string("sources.length"));
  }
  PingBatchRequest request;
  for (std::string& source : sources) request.configs.push_back(PingBatchItemRequest{std::move(source)});
  request.timeout = static_cast<std::int64_t>(state.timeout);
  request.url = state.probeUrl();
  // Taken before the request is moved away; both failure paths below need it.
  const std::size_t count = request.configs.size();
  PingBatchResponse response;
  try {
    response = co_await ping_(std::move(request));
  } catch (...) {
    co_return allFailed(count, QString::fromStdString(failureDetails(std::current_exception())));
  }
  // Results carry no source of their own here, so a short list could credit a delay to the wrong
  // server: two results for three sources become three failures.
  if (!response.results || response.results->size() != count) {
    co_return allFailed(count, QString::fromLatin1(kPingCountMismatch));
  }
  std::vector<PingBatchResult> results;
  results.reserve(count);
  for (const PingBatchItemResponse& item : *response.results) results.push_back(fromResponse(item));
  co_return results;
}

}  // namespace tovik
