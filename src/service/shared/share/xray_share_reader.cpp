#include "service/shared/share/xray_share_reader.h"

#include <QDebug>
#include <coroutine>

#include "core/async/resume_later.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

// Lets the event loop run once, so a long list does not hold the UI thread.
struct YieldToEventLoop {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const { async_detail::resumeLater(handle); }
  void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<std::vector<CoreConfigCompanion>> XrayShareReader::parseShareText(std::string text,
                                                                              std::optional<std::string> ageSecretKey) {
  std::vector<Json> outbounds = co_await converter_.convert(std::move(text), std::move(ageSecretKey));
  co_return co_await readOutbounds(std::move(outbounds));
}

QCoro::Task<std::vector<CoreConfigCompanion>> XrayShareReader::readOutbounds(std::vector<Json> outbounds) {
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(outbounds.size());
  for (std::size_t i = 0; i < outbounds.size(); ++i) {
    if (i > 0 && i % 64 == 0) co_await YieldToEventLoop{};
    try {
      Json outbound = copyOutboundMap(outbounds[i]);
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
  co_return rows;
}

}  // namespace tovik
