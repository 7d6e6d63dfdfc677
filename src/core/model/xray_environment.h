#pragma once

// The "env" and "geodata" sections of an Xray configuration: where the core finds its
// routing-data files and certificates, and which routing-data files it loads.

#include <optional>
#include <string>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

struct XrayEnv {
  std::optional<std::string> locationAsset;  // "xray.location.asset"
  std::optional<std::string> locationCert;   // "xray.location.cert"

  Json toJson() const;
  static XrayEnv fromJson(const Json& json);
  bool operator==(const XrayEnv&) const = default;
};

struct XrayGeoDataAsset {
  std::optional<std::string> file;
  std::optional<std::string> url;

  Json toJson() const;
  static XrayGeoDataAsset fromJson(const Json& json);
  bool operator==(const XrayGeoDataAsset&) const = default;
};

struct XrayGeoData {
  std::optional<std::vector<XrayGeoDataAsset>> assets;

  Json toJson() const;
  static XrayGeoData fromJson(const Json& json);
  bool operator==(const XrayGeoData&) const = default;
};

}  // namespace tovik
