#include "service/shared/share/xray_share_reader.h"

#include <QDebug>
#include <algorithm>
#include <iterator>
#include <memory>

#include "core/async/run_in_pool.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

// Outbounds per worker job: a long list is read by several workers at once.
constexpr std::size_t kOutboundsPerJob = 2048;

std::vector<CoreConfigCompanion> rowsOf(const std::vector<Json>& outbounds, std::size_t begin, std::size_t end) {
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const Json& source = outbounds[i];
    try {
      Json outbound = copyOutboundMap(source);
      const std::string tag = outboundString(outbound, "tag").value_or("");
      auto [name, description] = splitShareLinkTag(tag);
      if (name.empty()) {
        outbound.erase("tag");
      } else {
        outbound["tag"] = name;
      }
      rows.push_back(outboundCompanion(outbound, description));
    } catch (const std::exception& error) {
      qWarning().noquote() << "read share outbound failed:" << error.what();
    }
  }
  return rows;
}

}  // namespace

QCoro::Task<std::vector<CoreConfigCompanion>> XrayShareReader::parseShareText(std::string text,
                                                                              std::optional<std::string> ageSecretKey) {
  std::vector<Json> outbounds = co_await converter_.convert(std::move(text), std::move(ageSecretKey));
  co_return co_await readOutbounds(std::move(outbounds));
}

QCoro::Task<std::vector<CoreConfigCompanion>> XrayShareReader::readOutbounds(std::vector<Json> outbounds) {
  // Made on workers: the rows of a long list would hold up the window. The slices are read at
  // the same time and joined in their order.
  auto shared = std::make_shared<const std::vector<Json>>(std::move(outbounds));
  std::vector<QCoro::Task<std::vector<CoreConfigCompanion>>> slices;
  for (std::size_t begin = 0; begin < shared->size(); begin += kOutboundsPerJob) {
    const std::size_t end = std::min(shared->size(), begin + kOutboundsPerJob);
    slices.push_back(runInPool([shared, begin, end]() { return rowsOf(*shared, begin, end); }));
  }
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(shared->size());
  // The last job to end frees the outbounds, on its worker, not this coroutine on the window's
  // thread: tens of thousands of documents take long to free.
  shared.reset();
  for (auto& slice : slices) {
    std::vector<CoreConfigCompanion> part = co_await std::move(slice);
    std::move(part.begin(), part.end(), std::back_inserter(rows));
  }
  co_return rows;
}

}  // namespace tovik
