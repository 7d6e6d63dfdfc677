#pragma once

// The methods of the core library. The JSON form of a value is its name exactly as written.

#include <optional>
#include <string_view>

namespace tovik {

enum class LibXrayMethod {
  getFreePorts,
  convertShareLinksToXrayJson,
  decodeSubscriptionText,
  convertXrayJsonToShareLinks,
  generateAgeKeyPair,
  countGeoData,
  pingBatch,
  testXray,
  runXray,
  stopXray,
  xrayVersion,
};

std::string_view libXrayMethodName(LibXrayMethod method);
std::optional<LibXrayMethod> libXrayMethodFromName(std::string_view name);

}  // namespace tovik
