/*
 * Carries calls between the application and the native side as encoded byte messages on named
 * channels. An outgoing call goes from a host API class through callHostApi, which encodes the
 * arguments, awaits the messenger and unpacks the reply list, after which the typed method checks
 * the result's type. Incoming messages reach the handlers that setUp registers, which decode, call
 * the listener and encode a reply. Both directions share one reply shape: at most one element
 * means success, more than one means failure.
 */
#include "core/bridge/native/bridge_channels.h"

#include <QPointer>

#include "core/bridge/native/app_bridge_listener.h"
#include "core/bridge/native/bridge_codec.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

// The channel name serves only the error text. Callers rebuild it with the same api and method
// names they gave callHostApi, so the two must be changed together.
template <typename T>
T expect(const BridgeValue& value, const std::string& channel) {
  if (const T* v = value.get<T>()) return *v;
  throw FormatError("Host platform returned a value of the wrong type on channel: " + channel);
}

// Only null becomes nullopt; a value of another type still fails in expect, so a type mismatch is
// not mistaken for an absent result.
template <typename T>
std::optional<T> expectOptional(const BridgeValue& value, const std::string& channel) {
  if (value.isNull()) return std::nullopt;
  return expect<T>(value, channel);
}

// Never fails on an unexpected type: a number or list sent as error text is rendered by describe,
// so the original error still gets reported.
std::optional<std::string> optionalText(const BridgeValue& value) {
  if (value.isNull()) return std::nullopt;
  if (const auto* text = value.get<std::string>()) return *text;
  return describe(value);
}

// The reply of a handler whose listener method failed.
QByteArray errorReply(const std::exception_ptr& error) {
  // Rethrowing is the way to get at the type held by an exception_ptr. Each branch fills three
  // places, with null where there is nothing to say, because callHostApi recognises an error by a
  // list longer than one.
  try {
    std::rethrow_exception(error);
  } catch (const NativePlatformError& e) {
    BridgeList reply{e.code(), e.message() ? BridgeValue(*e.message()) : BridgeValue(),
                     e.details() ? BridgeValue(*e.details()) : BridgeValue()};
    return BridgeCodec::encode(reply);
  } catch (const std::exception& e) {
    return BridgeCodec::encode(BridgeList{"error", std::string(e.what()), BridgeValue()});
  } catch (...) {
    return BridgeCodec::encode(BridgeList{"error", "unknown error", BridgeValue()});
  }
}

// Wraps a listener call as a messenger handler. Decoding happens inside the try, so a malformed
// message is answered with an error reply just like a failing listener, and neither exception
// leaves the handler.
BinaryMessenger::Handler listenerHandler(std::function<void(const BridgeValue& message)> call) {
  return [call = std::move(call)](const std::optional<QByteArray>& message) -> std::optional<QByteArray> {
    try {
      call(message ? BridgeCodec::decode(*message) : BridgeValue());
      return BridgeCodec::encode(BridgeList{});
    } catch (...) {
      return errorReply(std::current_exception());
    }
  };
}

}  // namespace

// For example, "BridgeHostApi" and "read" give "dev.tovik.bridge.BridgeHostApi.read". Registration
// and sending must both build names here, since the handler lookup needs an exact match.
std::string bridgeChannelName(const std::string& api, const std::string& method) {
  return kBridgeChannelPrefix + api + "." + method;
}

BinaryMessenger& BinaryMessenger::defaultMessenger() {
  // Created on first use and shared by the API objects that are not given a messenger, so handlers
  // set here are visible to all of those.
  static BinaryMessenger messenger;
  return messenger;
}

void BinaryMessenger::setMessageHandler(const std::string& channel, Handler handler) {
  if (handler) {
    handlers_[channel] = std::move(handler);
  } else {
    handlers_.erase(channel);
  }
}

// Nothing in the body suspends, so the handler runs synchronously on the calling thread. The
// parameters are taken by value, which lets the coroutine own them.
QCoro::Task<std::optional<QByteArray>> BinaryMessenger::send(std::string channel, std::optional<QByteArray> message) {
  auto it = handlers_.find(channel);
  if (it == handlers_.end()) co_return std::nullopt;
  const Handler handler = it->second;  // a handler may replace itself
  co_return handler(message);
}

QCoro::Task<BridgeValue> callHostApi(BinaryMessenger& messenger, std::string api, std::string method,
                                     std::optional<BridgeList> arguments, bool mayBeNull) {
  const std::string channel = bridgeChannelName(api, method);
  // Stays nullopt for a call without arguments, which is a different message from an encoded empty
  // list.
  std::optional<QByteArray> message;
  if (arguments) message = BridgeCodec::encode(*arguments);
  const std::optional<QByteArray> reply = co_await messenger.send(channel, message);
  // A handler that itself returns nullopt ends here too and cannot be told apart from a channel
  // without a handler.
  if (!reply) {
    throw NativePlatformError("channel-error", "Unable to establish connection on channel: \"" + channel + "\".");
  }
  const BridgeValue decoded = BridgeCodec::decode(*reply);
  const BridgeList* list = decoded.get<BridgeList>();
  if (!list) throw FormatError("Host platform reply is not a list on channel: " + channel);
  // For example, ["denied", "not allowed", null] throws code "denied" with message "not allowed"
  // and no details. A two-element list has no details either, and a code that is not text, such as
  // 7, is described as "7".
  if (list->size() > 1) {
    const std::string* code = (*list)[0].get<std::string>();
    throw NativePlatformError(code ? *code : describe((*list)[0]), optionalText((*list)[1]),
                              list->size() > 2 ? optionalText((*list)[2]) : std::nullopt);
  }
  // Catches the one-element list [null]. An empty list passes this test, becomes a null result
  // below and gets the FormatError instead, so the two cases stay distinguishable.
  if (!mayBeNull && !list->empty() && (*list)[0].isNull()) {
    throw NativePlatformError("null-error", "Host platform returned null value for non-null return value.");
  }
  BridgeValue result = list->empty() ? BridgeValue() : (*list)[0];
  if (!mayBeNull && result.isNull()) {
    throw FormatError("Host platform returned no value on channel: " + channel);
  }
  co_return result;
}

QCoro::Task<AppleVpnCapabilities> BridgeHostApi::appleVpnCapabilities() {
  const BridgeValue result =
      co_await callHostApi(messenger_, "BridgeHostApi", "appleVpnCapabilities", std::nullopt, false);
  co_return expect<AppleVpnCapabilities>(result, bridgeChannelName("BridgeHostApi", "appleVpnCapabilities"));
}

// Null is a valid answer here, hence mayBeNull is true and the result is read with expectOptional;
// these two choices belong together.
QCoro::Task<std::optional<std::int64_t>> AppleWidgetHostApi::connectedAtMilliseconds() {
  const BridgeValue result =
      co_await callHostApi(messenger_, "AppleWidgetHostApi", "connectedAtMilliseconds", std::nullopt, true);
  co_return expectOptional<std::int64_t>(result, bridgeChannelName("AppleWidgetHostApi", "connectedAtMilliseconds"));
}

QCoro::Task<void> AppleWidgetHostApi::finishPreparation(std::string text) {
  BridgeList arguments;
  arguments.emplace_back(std::move(text));
  // The result is dropped, so an empty list or [null] both count as success. An error reply still
  // throws from the co_await.
  co_await callHostApi(messenger_, "AppleWidgetHostApi", "finishPreparation", std::move(arguments), true);
}

QCoro::Task<NativeVpnCommandResult> AppleWidgetHostApi::startPreparedVpn(std::string first, std::string second) {
  // Arguments travel by position, so first and second must keep this order.
  BridgeList arguments;
  arguments.emplace_back(std::move(first));
  arguments.emplace_back(std::move(second));
  const BridgeValue result =
      co_await callHostApi(messenger_, "AppleWidgetHostApi", "startPreparedVpn", std::move(arguments), false);
  co_return expect<NativeVpnCommandResult>(result, bridgeChannelName("AppleWidgetHostApi", "startPreparedVpn"));
}

QCoro::Task<std::optional<std::string>> AppleWidgetHostApi::takeAction() {
  const BridgeValue result = co_await callHostApi(messenger_, "AppleWidgetHostApi", "takeAction", std::nullopt, true);
  co_return expectOptional<std::string>(result, bridgeChannelName("AppleWidgetHostApi", "takeAction"));
}

QCoro::Task<AndroidAutomationSettings> AndroidAutomationHostApi::read() {
  const BridgeValue result = co_await callHostApi(messenger_, "AndroidAutomationHostApi", "read", std::nullopt, false);
  co_return expect<AndroidAutomationSettings>(result, bridgeChannelName("AndroidAutomationHostApi", "read"));
}

QCoro::Task<AndroidAutomationSettings> AndroidAutomationHostApi::resetToken() {
  const BridgeValue result =
      co_await callHostApi(messenger_, "AndroidAutomationHostApi", "resetToken", std::nullopt, false);
  co_return expect<AndroidAutomationSettings>(result, bridgeChannelName("AndroidAutomationHostApi", "resetToken"));
}

QCoro::Task<AndroidAutomationSettings> AndroidAutomationHostApi::setEnabled(bool enabled) {
  BridgeList arguments;
  arguments.emplace_back(enabled);
  const BridgeValue result =
      co_await callHostApi(messenger_, "AndroidAutomationHostApi", "setEnabled", std::move(arguments), false);
  co_return expect<AndroidAutomationSettings>(result, bridgeChannelName("AndroidAutomationHostApi", "setEnabled"));
}

void BridgeAppApi::setUp(AppBridgeListener& listener, BinaryMessenger& messenger) {
  // The handlers stay registered in the messenger and may outlive the listener. QPointer turns
  // null when the listener is destroyed, and later messages are then answered with an empty list
  // without calling anything.
  QPointer<AppBridgeListener> target(&listener);
  messenger.setMessageHandler(bridgeChannelName("BridgeAppApi", "appleWidgetActionAvailable"),
                              listenerHandler([target](const BridgeValue&) {
                                if (target) target->appleWidgetActionAvailable();
                              }));
  messenger.setMessageHandler(
      bridgeChannelName("BridgeAppApi", "vpnStatusChanged"), listenerHandler([target](const BridgeValue& message) {
        const BridgeList* args = message.get<BridgeList>();
        // A null message, a non-list, an empty list and a first element of another type all lead
        // to a null pointer here. The throw below becomes an error reply in listenerHandler, and
        // it happens even when the listener is already gone.
        const VpnStatus* status = args && !args->empty() ? (*args)[0].get<VpnStatus>() : nullptr;
        if (!status)
          throw ArgumentError("Argument for BridgeAppApi.vpnStatusChanged was null, expected non-null VpnStatus.");
        if (target) target->vpnStatusChanged(*status);
      }));
  messenger.setMessageHandler(bridgeChannelName("BridgeAppApi", "openSettings"),
                              listenerHandler([target](const BridgeValue&) {
                                if (target) target->openSettings();
                              }));
}

}  // namespace tovik
