/*
 * Hands tests a set of reader callbacks that all run on one shared host API, so decoding, link
 * parsing and configuration checks go through the same library worker. The callbacks for checks
 * and guarded runs also raise counters on the object that made them, which lets a test assert how
 * often each happened. That object must therefore stay in place for as long as the callbacks may
 * run. The body builders are free functions and need no library.
 */
#pragma once

// Shared pieces of the subscription tests: the body reader bound to the built stand-in core
// library (routing-data guard passed through), and small body fixtures.

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>

#include "core/ffi/app_host_api.h"
#include "core/ffi/library/core_library_worker.h"
#include "core/tools/json.h"
#include "service/servers/subscription/subscription_configuration_reader.h"
#include "service/shared/share/share_link_converter.h"
#include "service/shared/share/xray_share_reader.h"
#include "support/test_paths.h"

namespace tovik::test {

class StandInCore {
 public:
  StandInCore()
      : api_(std::make_shared<AppHostApi>(AppHostApi::Dependencies{
            std::make_shared<CoreLibraryWorker>(requiredTestPath("TOVIK_CORE_LIBRARY_PATH")), {}, {}})) {}

  SubscriptionConfigurationReader::Dependencies readerDependencies() {
    auto api = api_;
    SubscriptionConfigurationReader::Dependencies deps;
    deps.decode = [api](std::string text, std::optional<std::string> key) {
      return api->decodeSubscriptionText(std::move(text), std::move(key));
    };
    deps.parseShareText = [api](std::string text) -> QCoro::Task<std::vector<CoreConfigCompanion>> {
      // Converter and reader live in this coroutine's frame. The result is awaited here, not
      // passed on as a task, because both must exist until parsing has finished.
      ShareLinkConverter converter(
          [api](std::string t, std::optional<std::string> k) {
            return api->convertShareLinks(std::move(t), std::move(k));
          },
          [api](std::vector<std::string> texts) { return api->convertShareLinkRuns(std::move(texts)); });
      XrayShareReader reader(converter);
      co_return co_await reader.parseShareText(std::move(text));
    };
    deps.testXray = [api, this](std::string configuration) {
      // Counted before the call, so a configuration that the library rejects counts as well.
      ++tests;
      return api->testXray(std::move(configuration));
    };
    deps.withFiles = [this](std::function<QCoro::Task<void>()> body) -> QCoro::Task<void> {
      ++guardedRuns;
      co_await body();
    };
    return deps;
  }

  int tests = 0;
  int guardedRuns = 0;

 private:
  std::shared_ptr<AppHostApi> api_;
};

inline const char* kTrojanLink = "trojan://secret@example.com:443#Paris";

// A provider configuration with one proxy outbound (port as given) plus freedom and blackhole.
inline Json providerConfiguration(const std::string& remarks, int port = 443) {
  Json configuration = Json::object();
  // Empty remarks leave the key out altogether, so a test can cover a configuration without a
  // name.
  if (!remarks.empty()) configuration["remarks"] = remarks;
  configuration["outbounds"] = Json::array(
      {Json{{"tag", "proxy"},
            {"protocol", "trojan"},
            {"settings",
             {{"servers", Json::array({{{"address", "example.com"}, {"port", port}, {"password", "pw"}}})}}}},
       Json{{"tag", "direct"}, {"protocol", "freedom"}}, Json{{"tag", "block"}, {"protocol", "blackhole"}}});
  return configuration;
}

inline QString base64Text(const std::string& text) {
  // Base64 output is plain ASCII, so the Latin-1 conversion loses nothing, whatever bytes the text
  // holds.
  return QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
}

}  // namespace tovik::test
