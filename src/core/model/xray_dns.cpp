/*
 * Converts the DNS and fake-DNS sections to JSON and back. XrayDns hands each element of "servers"
 * to XrayDnsServer, while XrayFakeDns stands alone. A key must be spelled alike in toJson and
 * fromJson, or a value written by one is not found by the other.
 */
#include "core/model/xray_dns.h"

#include "core/tools/json_fields.h"

namespace tovik {

using namespace json_fields;

Json XrayDnsServer::toJson() const {
  Json json = Json::object();
  putIf(json, "address", address);
  putIf(json, "domains", domains);
  putIf(json, "skipFallback", skipFallback);
  putIf(json, "queryStrategy", queryStrategy);
  putIf(json, "tag", tag);
  putIf(json, "finalQuery", finalQuery);
  return json;
}

XrayDnsServer XrayDnsServer::fromJson(const Json& json) {
  // Filled by position in declaration order: address, domains, skipFallback, queryStrategy, tag,
  // finalQuery. Exchanging two members of one type, such as address and tag, compiles but mixes up
  // their values.
  return {optString(json, "address"),       optStringList(json, "domains"), optBool(json, "skipFallback"),
          optString(json, "queryStrategy"), optString(json, "tag"),         optBool(json, "finalQuery")};
}

Json XrayDns::toJson() const {
  Json json = Json::object();
  putRecords(json, "servers", servers);
  putIf(json, "disableCache", disableCache);
  putIf(json, "disableFallback", disableFallback);
  putIf(json, "disableFallbackIfMatch", disableFallbackIfMatch);
  return json;
}

XrayDns XrayDns::fromJson(const Json& json) {
  // Three neighbouring members are booleans, so the compiler cannot notice if their order here
  // departs from the declaration.
  return {optRecordList<XrayDnsServer>(json, "servers"), optBool(json, "disableCache"),
          optBool(json, "disableFallback"), optBool(json, "disableFallbackIfMatch")};
}

Json XrayFakeDns::toJson() const {
  Json json = Json::object();
  putIf(json, "ipPool", ipPool);
  putIf(json, "poolSize", poolSize);
  return json;
}

// A "poolSize" of 100.7 is read as 100, so writing the section back gives 100.
XrayFakeDns XrayFakeDns::fromJson(const Json& json) { return {optString(json, "ipPool"), optInt(json, "poolSize")}; }

}  // namespace tovik
