#pragma once

// One subscription load: the HTTPS download with the application's headers, the provider's
// device-limit answers, its user information and metadata (headers and "#" body lines), the
// body reader, and the provider logo. A load never raises: every failure is a result code with
// its cause kept for the message.

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/async/cancellation_signal.h"
#include "core/network/http_header_map.h"
#include "service/servers/subscription/subscription_configuration_reader.h"
#include "service/servers/subscription/subscription_input.h"
#include "service/servers/subscription/subscription_load_result.h"

namespace tovik {

class NetClient;

class SubscriptionDownload {
 public:
  struct Dependencies {
    // The download client; default: the process-wide one.
    NetClient* client = nullptr;
    // The device id; default: PreferencesKey::readOrCreateHwid.
    std::function<QCoro::Task<QString>()> deviceId;
    // The body reader's dependencies (each empty one takes the application's own).
    SubscriptionConfigurationReader::Dependencies reader;
    // Default: the current time.
    std::function<QDateTime()> now;
    // Ends the download at once when set (data clearing and restore stop running downloads).
    std::optional<CancellationSignal> cancel;
  };

  SubscriptionDownload();
  explicit SubscriptionDownload(Dependencies dependencies);

  // readSubscription while the application shows that it is downloading.
  QCoro::Task<SubscriptionLoadResult> loadRows(SubscriptionInput input);
  // The input's address and, for a provider panel that answered with share text, its JSON
  // address too.
  QCoro::Task<SubscriptionLoadResult> readSubscription(SubscriptionInput input);

  // The address with "/json" after its path (one trailing "/" dropped first); unchanged when it
  // does not parse or already ends with "/json".
  static QString jsonSubscriptionUrl(const QString& url);
  static std::optional<SubscriptionUpdateResult> hwidErrorStatus(const HttpHeaderMap& headers);
  static SubscriptionUpdateResult ageErrorStatus(const std::string& coreMessage);

 private:
  QCoro::Task<SubscriptionLoadResult> loadResponse_(SubscriptionInput input, std::optional<QString> url = std::nullopt);
  QCoro::Task<std::optional<QByteArray>> resolveLogo_(std::optional<QString> reference);

  Dependencies deps_;
};

}  // namespace tovik
