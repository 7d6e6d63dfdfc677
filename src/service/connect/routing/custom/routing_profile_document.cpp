/*
 * Turns the JSON of a basic custom route into a RoutingProfileState and the list of routing-data
 * files it refers to. A working copy is checked key by key, its name and geodata are lifted out,
 * and retired fields are dropped on request. Only then are the nested sections checked and the
 * rest converted through XrayJson. The checks stop at the first violation and throw with the JSON
 * path of the offending value, so their order decides which error the user sees.
 */
#include "service/connect/routing/custom/routing_profile_document.h"

#include <QSet>
#include <initializer_list>

#include "service/advanced/xray/geodata/rules/geo_data_input.h"
#include "service/connect/routing/custom/json_path_label.h"
#include "service/connect/text_tools.h"

namespace tovik {

namespace {

using routing_path::child;
using routing_path::fail;
using routing_path::label;

using routing_path::requireObject;

void checkMembers(const Json& object, const JsonPath& path, std::initializer_list<std::string_view> allowed) {
  routing_path::requireAllowedKeys(object, path, allowed, "Unsupported field: ");
}

void eraseAll(Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) object.erase(key);
}

// Looks only into members of the expected type and passes over the others, leaving it to
// checkEditableFields to report a wrong type with its path.
void dropRetiredFields(Json& document) {
  auto dns = document.find("dns");
  if (dns != document.end() && dns->is_object()) {
    eraseAll(*dns, {"serveStale", "serveExpiredTTL", "enableParallelQuery"});
    auto servers = dns->find("servers");
    if (servers != dns->end() && servers->is_array()) {
      for (Json& server : *servers) {
        if (server.is_object()) {
          // disableCache is dropped from a server only. The member of the same name directly under
          // dns is still editable and must survive.
          eraseAll(server, {"expectedIPs", "expectIPs", "unexpectedIPs", "serveStale", "serveExpiredTTL", "timeoutMs",
                            "disableCache"});
        }
      }
    }
  }
  auto inbounds = document.find("inbounds");
  if (inbounds != document.end() && inbounds->is_array()) {
    for (Json& inbound : *inbounds) {
      if (!inbound.is_object()) continue;
      auto sniffing = inbound.find("sniffing");
      if (sniffing != inbound.end() && sniffing->is_object()) eraseAll(*sniffing, {"domainsExcluded", "ipsExcluded"});
    }
  }
}

// Accepts only what the basic editor can represent, so that no setting is silently lost. A missing
// section is fine, but a present one must have the right type and no other keys.
void checkEditableFields(const Json& document) {
  if (auto dns = document.find("dns"); dns != document.end()) {
    const JsonPath path{"dns"};
    requireObject(*dns, path);
    checkMembers(*dns, path, {"servers", "disableCache", "disableFallbackIfMatch"});
    if (auto servers = dns->find("servers"); servers != dns->end()) {
      const JsonPath serversPath = child(path, "servers");
      if (!servers->is_array()) fail("dns.servers must be an array", serversPath);
      for (std::size_t i = 0; i < servers->size(); ++i) {
        const JsonPath serverPath = child(serversPath, static_cast<std::int64_t>(i));
        // A server written as a plain string, which Xray itself accepts, is refused here.
        requireObject(servers->at(i), serverPath);
        checkMembers(servers->at(i), serverPath, {"tag", "address"});
      }
    }
  }
  if (auto inbounds = document.find("inbounds"); inbounds != document.end()) {
    const JsonPath path{"inbounds"};
    // The whole section may be left out, but an empty array fails just like one with two entries.
    if (!inbounds->is_array() || inbounds->size() != 1) fail("Only one tunIn sniffing placeholder is supported", path);
    const Json& placeholder = inbounds->at(0);
    const JsonPath placeholderPath = child(path, 0);
    requireObject(placeholder, placeholderPath);
    checkMembers(placeholder, placeholderPath, {"tag", "sniffing"});
    // A missing tag reads as null and fails in the same way as a wrong one.
    if (placeholder.value("tag", Json()) != "tunIn") fail("Use tunIn", child(placeholderPath, "tag"));
    const JsonPath sniffingPath = child(placeholderPath, "sniffing");
    // A missing member becomes null and then fails the object check, so a placeholder without
    // sniffing is an error.
    const Json sniffing = placeholder.value("sniffing", Json());
    requireObject(sniffing, sniffingPath);
    checkMembers(sniffing, sniffingPath, {"enabled", "routeOnly", "destOverride", "metadataOnly"});
  }
  // This call skips a routing member that is not an object. The check right after it reports that
  // case.
  checkSelectionDocument(document);
  if (auto routing = document.find("routing"); routing != document.end()) {
    const JsonPath path{"routing"};
    requireObject(*routing, path);
    checkMembers(*routing, path, {"domainStrategy", "rules", "balancers"});
    if (auto rules = routing->find("rules"); rules != routing->end()) {
      const JsonPath rulesPath = child(path, "rules");
      if (!rules->is_array()) fail("routing.rules must be an array", rulesPath);
      for (std::size_t i = 0; i < rules->size(); ++i) {
        const JsonPath rulePath = child(rulesPath, static_cast<std::int64_t>(i));
        requireObject(rules->at(i), rulePath);
        checkMembers(
            rules->at(i), rulePath,
            {"ruleTag", "domain", "ip", "port", "network", "protocol", "localOS", "balancerTag", "outboundTag"});
      }
    }
  }
}

}  // namespace

// Checks the proxy selection on its own and can be given a document whose other sections have not
// been checked. Balancer and observatory are both optional.
void checkSelectionDocument(const Json& document) {
  const auto managed = [](const std::string& key, const JsonPath& path) { fail("App manages " + key, path); };
  if (auto routing = document.find("routing"); routing != document.end() && routing->is_object()) {
    if (auto balancers = routing->find("balancers"); balancers != routing->end()) {
      const JsonPath path{"routing", "balancers"};
      // A present balancers member must hold exactly one object, so an empty array is refused too.
      if (!balancers->is_array() || balancers->size() != 1 || !balancers->at(0).is_object()) {
        fail("Exactly one proxy balancer preference is supported", path);
      }
      const Json& balancer = balancers->at(0);
      const JsonPath balancerPath = child(path, 0);
      for (const auto& [key, value] : balancer.items()) {
        if (key != "tag" && key != "strategy") managed(key, child(balancerPath, key));
      }
      if (balancer.value("tag", Json()) != "proxy") fail("Use proxy", child(balancerPath, "tag"));
      const JsonPath strategyPath = child(balancerPath, "strategy");
      // As with the tag, null stands in for a missing member, which makes both strategy and its
      // type mandatory once a balancer is given.
      const Json strategy = balancer.value("strategy", Json());
      if (!strategy.is_object()) fail("strategy must be an object", strategyPath);
      for (const auto& [key, value] : strategy.items()) {
        if (key != "type") managed(key, child(strategyPath, key));
      }
      const Json type = strategy.value("type", Json());
      if (type != "roundRobin" && type != "leastPing") fail("Use roundRobin or leastPing", child(strategyPath, "type"));
    }
  }
  if (auto observatory = document.find("observatory"); observatory != document.end()) {
    const JsonPath path{"observatory"};
    if (!observatory->is_object()) fail("observatory must be an object", path);
    for (const auto& [key, value] : observatory->items()) {
      // Only the keys are checked here. The values of the three allowed members pass through
      // untouched.
      if (key != "probeURL" && key != "probeInterval" && key != "enableConcurrency") managed(key, child(path, key));
    }
  }
}

// Returns the assets in document order, each rebuilt from its two checked strings. An empty array
// gives an empty list.
std::vector<Json> routingAssets(const Json& geodata) {
  const JsonPath path{"geodata"};
  // A size of one together with the presence of assets rules out any further member.
  if (!geodata.is_object() || geodata.size() != 1 || !geodata.contains("assets") || !geodata.at("assets").is_array()) {
    fail("geodata must contain only an assets array", path);
  }
  const Json& assets = geodata.at("assets");
  std::vector<Json> result;
  QSet<QString> seen;
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const JsonPath assetPath = child(child(path, "assets"), static_cast<std::int64_t>(i));
    const Json& asset = assets.at(i);
    // The order matters: at() on a const object needs an existing key, so the contains tests must
    // come first.
    bool valid = asset.is_object() && asset.contains("file") && asset.contains("url") && asset.at("file").is_string() &&
                 asset.at("url").is_string();
    if (valid) {
      for (const auto& [key, value] : asset.items()) valid = valid && (key == "file" || key == "url");
    }
    if (!valid) fail("geodata.assets requires file and url", assetPath);
    const std::string file = asset.at("file").get<std::string>();
    const std::string url = asset.at("url").get<std::string>();
    try {
      // The rule functions know nothing of the document, so their message is thrown again with the
      // path of the member that broke the rule.
      GeoDataInput::referenceFileName(file);
    } catch (const FormatError& error) {
      fail(error.message(), child(assetPath, "file"));
    }
    try {
      GeoDataInput::httpsUri(url);
    } catch (const FormatError& error) {
      fail(error.message(), child(assetPath, "url"));
    }
    // Names are compared in lower case, because "Ads.dat" and "ads.dat" would be the same file on
    // a file system that ignores case. The second of the two fails.
    const QString folded = connect_text::toQString(file).toLower();
    if (seen.contains(folded)) fail("Duplicate Geodata filename", child(assetPath, "file"));
    seen.insert(folded);
    result.push_back(Json{{"file", file}, {"url", url}});
  }
  return result;
}

// Mind the argument order: name comes last here but before id in fromJson.
RoutingProfileDocument RoutingProfileDocument::parse(std::string_view text, bool allowMetadata,
                                                     std::optional<std::int64_t> id, bool ignoreRetiredFields,
                                                     const std::optional<std::string>& name) {
  return fromJson(parseJson(text), allowMetadata, name, id, ignoreRetiredFields);
}

RoutingProfileDocument RoutingProfileDocument::fromJson(const Json& json, bool allowMetadata,
                                                        const std::optional<std::string>& name,
                                                        std::optional<std::int64_t> id, bool ignoreRetiredFields) {
  requireObject(json, JsonPath{});
  // Members are erased below, so the work is done on a copy and the caller's document stays
  // intact.
  Json document = json;
  if (allowMetadata) {
    // Name and geodata are accepted only with metadata allowed. Otherwise they fail as unsupported
    // fields, and the lookups below find nothing.
    checkMembers(document, JsonPath{}, {"outbounds", "routing", "dns", "inbounds", "observatory", "name", "geodata"});
  } else {
    checkMembers(document, JsonPath{}, {"outbounds", "routing", "dns", "inbounds", "observatory"});
  }
  std::optional<std::string> documentName;
  if (auto member = document.find("name"); member != document.end()) {
    // A name that is not a string counts as length 0 and fails with the same message. The limit
    // applies to the trimmed name, but the untrimmed text is kept: " Home " counts 4 and keeps its
    // spaces.
    const std::size_t length =
        member->is_string() ? routing_path::codePoints(connect_text::trimmed(member->get<std::string>())) : 0;
    if (length < 1 || length > 32) fail("name must contain 1–32 characters", JsonPath{"name"});
    documentName = member->get<std::string>();
  }
  std::vector<Json> assets;
  if (auto member = document.find("geodata"); member != document.end()) assets = routingAssets(*member);
  // Both members describe the shared document and not the Xray configuration, so they must be gone
  // before the conversion.
  document.erase("geodata");
  document.erase("name");
  // Has to run before the field check, which would otherwise refuse the document, for example with
  // "Unsupported field: dns.serveStale".
  if (ignoreRetiredFields) dropRetiredFields(document);
  checkEditableFields(document);
  // Only the type is checked here; the entries themselves are left to the conversion below.
  if (auto outbounds = document.find("outbounds"); outbounds != document.end() && !outbounds->is_array()) {
    fail("outbounds must be an array", JsonPath{"outbounds"});
  }
  XrayJson xray;
  try {
    xray = XrayJson::fromJson(document);
  } catch (const FormatError&) {
    // Replaces the converter's own message with one fixed text.
    throw FormatError("Invalid Custom routing configuration");
  }
  // A name passed by the caller wins over the document's, even when it is empty. With neither, the
  // route starts with an empty name.
  const std::string chosenName = name ? *name : documentName.value_or("");
  return RoutingProfileDocument{RoutingProfileState::fromXrayJson(id, chosenName, xray), std::move(assets)};
}

}  // namespace tovik
