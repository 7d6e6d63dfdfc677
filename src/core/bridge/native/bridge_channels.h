#pragma once

// The native message bridge's channels: a messenger of named binary channels, the host API
// calls (application → native side) and the application-side API (native side → application).
// The desktop runner registers no host handler, so every host call fails with "channel-error".

#include <QByteArray>
#include <QCoroTask>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/bridge/native/bridge_value.h"

namespace tovik {

class AppBridgeListener;

// The one fixed prefix of every channel name, on both sides.
inline constexpr char kBridgeChannelPrefix[] = "dev.tovik.bridge.";

std::string bridgeChannelName(const std::string& api, const std::string& method);

// Named binary channels. A message or reply of nullopt is the null message.
class BinaryMessenger {
 public:
  using Handler = std::function<std::optional<QByteArray>(const std::optional<QByteArray>& message)>;

  static BinaryMessenger& defaultMessenger();

  void setMessageHandler(const std::string& channel, Handler handler);  // an empty handler removes it
  bool hasHandler(const std::string& channel) const { return handlers_.count(channel) != 0; }

  // The handler's reply, or null when no handler listens on the channel.
  QCoro::Task<std::optional<QByteArray>> send(std::string channel, std::optional<QByteArray> message);

 private:
  std::map<std::string, Handler> handlers_;
};

// One host call: sends the arguments (none: a null message), and reads the reply list. Fails
// with NativePlatformError "channel-error" when nothing answers, with the reply's own code,
// message and details for an error reply, "null-error" for a null result that may not be null,
// and a FormatError when the result is not of the expected type.
QCoro::Task<BridgeValue> callHostApi(BinaryMessenger& messenger, std::string api, std::string method,
                                     std::optional<BridgeList> arguments, bool mayBeNull);

class BridgeHostApi {
 public:
  explicit BridgeHostApi(BinaryMessenger& messenger = BinaryMessenger::defaultMessenger()) : messenger_(messenger) {}
  QCoro::Task<AppleVpnCapabilities> appleVpnCapabilities();

 private:
  BinaryMessenger& messenger_;
};

class AppleWidgetHostApi {
 public:
  explicit AppleWidgetHostApi(BinaryMessenger& messenger = BinaryMessenger::defaultMessenger())
      : messenger_(messenger) {}
  QCoro::Task<std::optional<std::int64_t>> connectedAtMilliseconds();
  QCoro::Task<void> finishPreparation(std::string text);
  QCoro::Task<NativeVpnCommandResult> startPreparedVpn(std::string first, std::string second);
  QCoro::Task<std::optional<std::string>> takeAction();

 private:
  BinaryMessenger& messenger_;
};

class AndroidAutomationHostApi {
 public:
  explicit AndroidAutomationHostApi(BinaryMessenger& messenger = BinaryMessenger::defaultMessenger())
      : messenger_(messenger) {}
  QCoro::Task<AndroidAutomationSettings> read();
  QCoro::Task<AndroidAutomationSettings> resetToken();
  QCoro::Task<AndroidAutomationSettings> setEnabled(bool enabled);

 private:
  BinaryMessenger& messenger_;
};

// The application-side API: registers the handlers of appleWidgetActionAvailable,
// vpnStatusChanged and openSettings, in that order, which call the listener and answer with an
// empty list, or with [code, message, details] / ["error", text, null] when it fails.
class BridgeAppApi {
 public:
  static void setUp(AppBridgeListener& listener, BinaryMessenger& messenger = BinaryMessenger::defaultMessenger());
};

}  // namespace tovik
