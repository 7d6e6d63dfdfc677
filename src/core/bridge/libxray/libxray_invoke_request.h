#pragma once

// The envelope of one core-library call: the API version, the method and its payload.

#include <cstdint>
#include <optional>

#include "core/bridge/libxray/libxray_method.h"
#include "core/tools/json.h"

namespace tovik {

// Every envelope this application builds carries this version.
inline constexpr std::int64_t kLibXrayApiVersion = 3;

struct LibXrayInvokeRequest {
  std::optional<std::int64_t> apiVersion;
  std::optional<LibXrayMethod> method;
  std::optional<Json> payload;  // a JSON object

  // An envelope of the current API version.
  static LibXrayInvokeRequest make(LibXrayMethod method, std::optional<Json> payload = std::nullopt);

  // A method name that is not a member fails the read, as does a member of the wrong type.
  static LibXrayInvokeRequest fromJson(const Json& json);
  Json toJson() const;

  bool operator==(const LibXrayInvokeRequest&) const = default;
};

}  // namespace tovik
