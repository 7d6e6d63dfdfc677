/*
 * Translates methods to their JSON names and back through one table, comparing names exactly, case
 * included.
 */
#include "core/bridge/libxray/libxray_method.h"

#include <array>

namespace tovik {

namespace {
// A name's index must equal its enumerator's value, as both lookups cast between them:
// countGeoData is 5 and stands at kNames[5].
constexpr std::array<std::string_view, 11> kNames{
    "getFreePorts",
    "convertShareLinksToXrayJson",
    "decodeSubscriptionText",
    "convertXrayJsonToShareLinks",
    "generateAgeKeyPair",
    "countGeoData",
    "pingBatch",
    "testXray",
    "runXray",
    "stopXray",
    "xrayVersion",
};
}  // namespace

std::string_view libXrayMethodName(LibXrayMethod method) { return kNames.at(static_cast<std::size_t>(method)); }

std::optional<LibXrayMethod> libXrayMethodFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<LibXrayMethod>(i);
  }
  return std::nullopt;
}

}  // namespace tovik
