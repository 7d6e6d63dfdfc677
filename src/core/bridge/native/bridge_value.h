#pragma once

// A value on the native message bridge: the standard message types (null, booleans, integers,
// doubles, texts, bytes, lists, maps) plus the bridge's own enumerations and records.

#include <QByteArray>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/bridge/native/bridge_records.h"

namespace tovik {

struct BridgeValue;
using BridgeList = std::vector<BridgeValue>;
using BridgeMap = std::vector<std::pair<BridgeValue, BridgeValue>>;

struct BridgeValue {
  using Variant =
      std::variant<std::monostate, bool, std::int64_t, double, std::string, QByteArray, BridgeList, BridgeMap,
                   VpnStatus, PlatformPermissionKind, PlatformPermissionState, NativeVpnCommandState,
                   NativeLaunchAtLoginState, AndroidAutomationSettings, BackupLocation, AppleVpnCapabilities,
                   NativeLaunchAtLoginResult, PlatformPermissionResult, NativeVpnCommandResult, AndroidAppInfo>;

  BridgeValue() = default;
  template <typename T>
  requires std::is_constructible_v<Variant, T&&> &&(!std::is_same_v<std::decay_t<T>, BridgeValue>)BridgeValue(T&& value)
      : value(std::forward<T>(value)) {}                       // NOLINT: implicit by design
  BridgeValue(int number) : value(std::int64_t(number)) {}     // NOLINT
  BridgeValue(const char* text) : value(std::string(text)) {}  // NOLINT

  bool isNull() const { return std::holds_alternative<std::monostate>(value); }
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  bool operator==(const BridgeValue& other) const { return value == other.value; }

  Variant value;
};

// A short text form of a value for error details and logs.
std::string describe(const BridgeValue& value);

}  // namespace tovik
