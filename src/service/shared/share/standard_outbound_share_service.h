#pragma once

// One stored outbound to the text the share dialog shows: a standard share link made by the
// core library, or, for WireGuard, the JSON document.

#include <QCoroTask>
#include <functional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

class StandardOutboundShareService {
 public:
  using CoreEncode = std::function<QCoro::Task<std::string>(Json xrayJson)>;

  // Bound to the core library bridge's conversion.
  StandardOutboundShareService();
  explicit StandardOutboundShareService(CoreEncode encode) : encode_(std::move(encode)) {}

  // Never changes the caller's object. FormatError when the outbound cannot be a link.
  QCoro::Task<std::string> encode(Json outbound);

  // The vmess server list flattened into settings; FormatError when it has another shape.
  static void prepareVmess(Json& outbound);
  // The socks server list flattened into settings and checked.
  static void prepareSocks(Json& outbound);
  // Exactly one well-formed "socks://" link with a host and a port.
  static void validateSocksLink(const std::string& link);

 private:
  CoreEncode encode_;
};

}  // namespace tovik
