/*
 * Builds the JSON text for a configuration test, leaving out what depends on the running
 * application or its device. raw copies a whole JSON document and edits the affected parts in
 * place, while normal fills a fresh typed record with selected sections. full runs the tunnel
 * adapter first and then takes the raw path; nodes wraps bare outbounds and takes the normal path.
 * Input is edited only in copies, so a caller can go on to use the same configuration for the real
 * start.
 */
#include "service/connect/compiler/xray_validation.h"

#include "service/connect/compiler/connection_compiler.h"
#include "service/connect/compiler/vpn_config_adapter.h"

namespace tovik::XrayValidation {

namespace {

XrayEnv testEnv() {
  const std::string dat = ConnectionCompiler::datDirectory();
  return XrayEnv{dat, dat};
}

XrayLog testLog() {
  XrayLog log;
  log.access = "none";
  log.error = "none";
  log.loglevel = "none";
  log.dnsLog = false;
  return log;
}

Json socksSettings() { return Json{{"auth", "noauth"}, {"udp", true}}; }

// The outbound without the interface binding, which the test machine may not have.
Json testOutbound(const Json& outbound) {
  Json copy = outbound;
  auto stream = copy.find("streamSettings");
  if (stream == copy.end() || !stream->is_object()) return copy;
  auto sockopt = stream->find("sockopt");
  if (sockopt != stream->end() && sockopt->is_object()) {
    sockopt->erase("interface");
    // Containers emptied by the removal go too, from the inside out:
    // {"sockopt":{"interface":"eth0"}} loses the interface, then sockopt, then streamSettings. A
    // sockopt with another member keeps that member and stays.
    if (sockopt->empty()) stream->erase("sockopt");
  }
  if (stream->empty()) copy.erase("streamSettings");
  return copy;
}

}  // namespace

std::string full(const Json& configuration) { return raw(VpnConfigAdapter::adapt(configuration)); }

std::string raw(const Json& configuration) {
  Json copy = configuration;
  copy.erase("geodata");
  copy.erase("metrics");
  copy["log"] = testLog().toJson();
  copy["stats"] = Json::object();
  if (auto inbounds = copy.find("inbounds"); inbounds != copy.end() && inbounds->is_array()) {
    for (Json& inbound : *inbounds) {
      // The default is a null Json, so a tag that is missing or not a string compares unequal and
      // the entry is skipped instead of raising a type error.
      if (!inbound.is_object() || inbound.value("tag", Json()) != "tunIn") continue;
      inbound["protocol"] = "socks";
      inbound["listen"] = "127.0.0.1";
      inbound["port"] = 1080;
      inbound["settings"] = socksSettings();
    }
  }
  // A missing env is created and an object is merged, but an env of another type stays as it is in
  // the tested text.
  if (auto env = copy.find("env"); env == copy.end() || env->is_object()) {
    Json fresh = env == copy.end() ? Json::object() : *env;
    const Json managed = testEnv().toJson();
    // Managed values win over entries of the same name; other entries of the configuration are
    // kept.
    for (const auto& [key, value] : managed.items()) fresh[key] = value;
    // Both spellings are removed, because the SOCKS inbound that replaces the tunnel has no tunnel
    // descriptor to use.
    fresh.erase("xray.tun.fd");
    fresh.erase("XRAY_TUN_FD");
    copy["env"] = std::move(fresh);
  }
  if (auto policy = copy.find("policy"); policy != copy.end() && policy->is_object()) {
    if (auto system = policy->find("system"); system != policy->end() && system->is_object()) {
      for (const char* key :
           {"statsInboundUplink", "statsInboundDownlink", "statsOutboundUplink", "statsOutboundDownlink"}) {
        system->erase(key);
      }
    }
    if (auto levels = policy->find("levels"); levels != policy->end() && levels->is_object()) {
      for (auto& [key, level] : levels->items()) {
        if (!level.is_object()) continue;
        level.erase("statsUserUplink");
        level.erase("statsUserDownlink");
      }
    }
  }
  if (auto dns = copy.find("dns"); dns != copy.end() && dns->is_object()) {
    dns->erase("queryStrategy");
    if (auto servers = dns->find("servers"); servers != dns->end() && servers->is_array()) {
      for (Json& server : *servers) {
        // A server may also be a plain string, which has no members to erase.
        if (server.is_object()) server.erase("queryStrategy");
      }
    }
  }
  if (auto outbounds = copy.find("outbounds"); outbounds != copy.end() && outbounds->is_array()) {
    for (Json& outbound : *outbounds) {
      if (outbound.is_object()) outbound = testOutbound(outbound);
    }
  }
  return writeJsonIndented(copy);
}

std::string normal(const XrayJson& configuration) {
  XrayJson test;
  test.env = testEnv();
  // Only the sections named here reach the test; whatever else the record holds is left out of the
  // text.
  test.log = testLog();
  test.dns = configuration.dns;
  test.fakedns = configuration.fakedns;
  test.routing = configuration.routing;
  test.observatory = configuration.observatory;
  if (configuration.inbounds) {
    std::vector<XrayInbound> inbounds;
    for (const XrayInbound& inbound : *configuration.inbounds) {
      XrayInbound socks;
      socks.listen = "127.0.0.1";
      socks.port = "1080";
      socks.protocol = "socks";
      socks.settings = socksSettings();
      // The tag survives the replacement so that routing rules naming this inbound still refer to
      // one that exists.
      socks.tag = inbound.tag;
      socks.sniffing = inbound.sniffing;
      inbounds.push_back(std::move(socks));
    }
    test.inbounds = std::move(inbounds);
  }
  if (configuration.outbounds) {
    std::vector<Json> outbounds;
    for (const Json& outbound : *configuration.outbounds) outbounds.push_back(testOutbound(outbound));
    test.outbounds = std::move(outbounds);
  }
  return writeJsonIndented(test.toJson());
}

std::string nodes(const std::vector<Json>& outbounds) {
  // One entry that is not an object sends the whole list out as given, with no log or env section
  // and no stripping: [{...}, 5] becomes {"outbounds":[{...},5]}.
  for (const Json& outbound : outbounds) {
    if (!outbound.is_object()) return writeJsonIndented(Json{{"outbounds", Json(outbounds)}});
  }
  XrayJson test;
  test.outbounds = outbounds;
  return normal(test);
}

}  // namespace tovik::XrayValidation
