#include "service/connect/fake_dns.h"

#include "service/connect/text_tools.h"

namespace tovik {
namespace {

bool serverIsFake(const Json& server) {
  if (server.is_object()) {
    const auto it = server.find("address");
    return it != server.end() && FakeDns::isAddress(*it);
  }
  return FakeDns::isAddress(server);
}

}  // namespace

bool FakeDns::isAddress(const Json& value) {
  return value.is_string() && connect_text::equalsIgnoringCase(value.get_ref<const std::string&>(), "fakedns");
}

bool FakeDns::usedByRaw(const Json& configuration) {
  if (!configuration.is_object()) return false;
  for (const auto& [key, value] : configuration.items()) {
    if (connect_text::equalsIgnoringCase(key, "fakedns") && !value.is_null()) return true;
  }
  const auto dns = configuration.find("dns");
  if (dns == configuration.end() || !dns->is_object()) return false;
  const auto servers = dns->find("servers");
  if (servers == dns->end() || !servers->is_array()) return false;
  for (const Json& server : *servers) {
    if (serverIsFake(server)) return true;
  }
  return false;
}

bool FakeDns::usesServer(const std::optional<XrayDns>& dns) {
  if (!dns || !dns->servers) return false;
  for (const auto& server : *dns->servers) {
    if (server.address && isAddress(*server.address)) return true;
  }
  return false;
}

std::optional<std::vector<XrayFakeDns>> FakeDns::poolsFor(const XrayDns& dns) {
  if (!usesServer(dns)) return std::nullopt;
  return std::vector<XrayFakeDns>{{"198.19.0.0/16", 32768}, {"2001:2::/48", 32768}};
}

}  // namespace tovik
