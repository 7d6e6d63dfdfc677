#include "service/shared/share/xray_share_reader.h"

#include <QDebug>

#include "core/async/run_in_pool.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

std::vector<CoreConfigCompanion> rowsOf(const std::vector<Json>& outbounds) {
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(outbounds.size());
  for (const Json& source : outbounds) {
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
  // Made on a worker: the rows of a long list would hold up the window.
  auto job = [outbounds = std::move(outbounds)]() { return rowsOf(outbounds); };
  std::vector<CoreConfigCompanion> rows = co_await runInPool(std::move(job));
  co_return rows;
}

}  // namespace tovik
