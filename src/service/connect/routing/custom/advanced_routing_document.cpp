/*
 * Turns routing JSON into a checked template profile plus its geodata assets. parse only reads the
 * text and hands over to fromJson, which refuses unknown top-level fields, takes name and geodata
 * out of the document and passes the rest to TemplateChecker. The checker reads the document
 * without changing it, stops at the first refusal and returns the number of entry slots, which
 * tells the profile where the template's own outbounds begin. Outbounds and inbounds share one set
 * of tags, so a tag can be defined only once across both.
 */
#include <initializer_list>
#include <set>

#include "service/connect/routing/custom/advanced_routing_profile.h"
#include "service/connect/routing/custom/json_path_label.h"
#include "service/connect/routing/custom/routing_profile_document.h"
#include "service/connect/text_tools.h"

namespace tovik {

namespace {

using routing_path::child;
using routing_path::fail;
using routing_path::label;

constexpr const char* kManaged = " is managed by Tovik; use App settings";
constexpr const char* kReference = " cannot reference an internal node or the proxy balancer; use balancerTag: proxy";

// Matches by prefix, so app-entry-0 and app-entry-x are both taken. The other reserved names, such
// as tunIn and direct, are tested in definition.
bool internalTag(const std::string& tag) { return tag.starts_with("app-entry-") || tag.starts_with("app-exit-"); }

// Entry and exit outbounds of the compiler, or the balancer.
bool reservedReference(const Json& value) {
  // "direct" and "block" may be referenced although a template cannot define them, because
  // fillSlots adds both. A value that is not a string passes, which also lets an absent member
  // through as null.
  return value.is_string() && (internalTag(value.get<std::string>()) || value.get<std::string>() == "proxy");
}

using routing_path::requireObject;

void checkKeys(const Json& object, const JsonPath& path, std::initializer_list<std::string_view> allowed) {
  routing_path::requireAllowedKeys(object, path, allowed, "Unsupported or App-managed field: ");
}

// The elements of an array member, each required to be an object.
const Json& objectArray(const Json& value, const JsonPath& path) {
  // The path grows by the index, so a bad second element is reported at index 1. The result is the
  // argument itself, which must therefore outlive it.
  if (!value.is_array()) fail(label(path) + " must be an array", path);
  for (std::size_t i = 0; i < value.size(); ++i) requireObject(value[i], child(path, static_cast<std::int64_t>(i)));
  return value;
}

// Holds a reference, so the document must outlive the checker and stay unchanged during check. An
// instance is good for one run: tags_ fills up as definitions are met, and a second run would take
// the tags of the first for duplicates.
class TemplateChecker {
 public:
  explicit TemplateChecker(const Json& document) : document_(document) {}

  std::int64_t check() {
    // Runs first so that the outbound tags are already in tags_ when the inbounds are checked; a
    // tag used in both is then reported at the inbound.
    const std::int64_t slotCount = checkOutbounds();
    checkInbounds();
    checkDns();
    checkSelectionDocument(document_);
    checkRouting();
    return slotCount;
  }

 private:
  // Checks the tag of a node that defines one: it must be a non-empty string outside the names the
  // app supplies. With unique set it must also be new among outbounds and inbounds. DNS tags are
  // held against the reserved names only, so several servers may share one.
  void definition(const Json& object, const JsonPath& objectPath, bool unique) {
    const JsonPath path = child(objectPath, "tag");
    const Json tag = object.value("tag", Json());
    if (!tag.is_string() || tag.get<std::string>().empty()) fail(label(objectPath) + " requires a tag", path);
    const std::string text = tag.get<std::string>();
    if (internalTag(text) || text == "proxy" || text == "direct" || text == "block" || text == "tunIn") {
      fail(label(path) + kManaged, path);
    }
    if (unique && !tags_.insert(text).second) fail("Duplicate tag: " + text, path);
  }

  std::int64_t checkOutbounds() {
    const JsonPath path{"outbounds"};
    const auto member = document_.find("outbounds");
    if (member == document_.end() || !member->is_array()) fail("outbounds must be an array", path);
    const Json& outbounds = objectArray(*member, path);
    // An empty object is a slot only in the leading run. Two empty objects followed by a tagged
    // one give slotCount 2, and checking starts at index 2. An empty object after a filled one is
    // refused, and so are four leading ones.
    std::size_t slotCount = 0;
    while (slotCount < outbounds.size() && outbounds[slotCount].empty()) ++slotCount;
    bool laterEmpty = false;
    for (std::size_t i = slotCount; i < outbounds.size(); ++i) laterEmpty = laterEmpty || outbounds[i].empty();
    if (slotCount < 1 || slotCount > 3 || laterEmpty) fail("outbounds must start with 1–3 empty entry slots", path);
    for (std::size_t i = slotCount; i < outbounds.size(); ++i) {
      checkOutbound(outbounds[i], child(path, static_cast<std::int64_t>(i)));
    }
    return static_cast<std::int64_t>(slotCount);
  }

  void checkOutbound(const Json& outbound, const JsonPath& path) {
    checkKeys(outbound, path, {"tag", "protocol", "settings", "streamSettings"});
    // Comes before the loopback test, which reads the tag with at and relies on it being there.
    definition(outbound, path, true);
    const Json protocol = outbound.value("protocol", Json());
    // A missing protocol is null here and equals none of the four texts, so it is refused as well.
    if (protocol != "freedom" && protocol != "blackhole" && protocol != "dns" && protocol != "loopback") {
      fail(label(path) + " supports only freedom, blackhole, dns and loopback", child(path, "protocol"));
    }
    if (protocol == "loopback") {
      const JsonPath settingsPath = child(path, "settings");
      const Json settings = outbound.value("settings", Json());
      requireObject(settings, settingsPath);
      checkKeys(settings, settingsPath, {"inboundTag"});
      // Loopback feeds traffic back into routing under inboundTag. Tying that to the outbound's
      // own tag, which is unique and not reserved, keeps looped traffic from appearing as tunIn or
      // as another inbound.
      if (settings.value("inboundTag", Json()) != outbound.at("tag")) {
        fail("Loopback inboundTag must match its outbound tag", child(settingsPath, "inboundTag"));
      }
    }
    const Json stream = outbound.value("streamSettings", Json());
    // Absent stream settings and an explicit null are treated alike: there is nothing further to
    // check.
    if (stream.is_null()) return;
    const JsonPath streamPath = child(path, "streamSettings");
    requireObject(stream, streamPath);
    if (protocol == "freedom") {
      checkKeys(stream, streamPath, {"sockopt", "finalmask"});
    } else {
      checkKeys(stream, streamPath, {"sockopt"});
    }
    const Json sockopt = stream.value("sockopt", Json());
    if (sockopt.is_null()) return;
    const JsonPath sockoptPath = child(streamPath, "sockopt");
    requireObject(sockopt, sockoptPath);
    checkKeys(sockopt, sockoptPath, {"dialerProxy"});
    // dialerProxy names another outbound to dial through. "proxy" is a balancer rather than an
    // outbound, and the app-entry- and app-exit- tags belong to the app, so these are refused
    // while "direct" and "block" pass.
    if (reservedReference(sockopt.value("dialerProxy", Json()))) {
      const JsonPath dialerPath = child(sockoptPath, "dialerProxy");
      fail(label(dialerPath) + kReference, dialerPath);
    }
  }

  void checkInbounds() {
    const auto member = document_.find("inbounds");
    if (member == document_.end()) return;
    const JsonPath path{"inbounds"};
    const Json& inbounds = objectArray(*member, path);
    bool placeholderSeen = false;
    for (std::size_t i = 0; i < inbounds.size(); ++i) {
      const Json& inbound = inbounds[i];
      const JsonPath inboundPath = child(path, static_cast<std::int64_t>(i));
      // tunIn is the one reserved tag an inbound may carry. It bypasses definition, which would
      // refuse it, and therefore needs its own duplicate test. Only sniffing may be set beside the
      // tag, since the template does not describe the rest of the tunnel inbound.
      if (inbound.value("tag", Json()) == "tunIn") {
        if (placeholderSeen) fail("Only one tunIn placeholder is allowed", child(inboundPath, "tag"));
        placeholderSeen = true;
        checkKeys(inbound, inboundPath, {"tag", "sniffing"});
      } else {
        checkKeys(inbound, inboundPath, {"tag", "protocol", "listen", "port", "settings", "sniffing"});
        definition(inbound, inboundPath, true);
        const Json protocol = inbound.value("protocol", Json());
        if (protocol != "socks" && protocol != "http" && protocol != "tunnel") {
          fail(label(inboundPath) + " supports only socks, http and tunnel", child(inboundPath, "protocol"));
        }
        if (inbound.contains("settings")) {
          const JsonPath settingsPath = child(inboundPath, "settings");
          const Json& settings = inbound.at("settings");
          requireObject(settings, settingsPath);
          if (protocol == "socks") {
            checkKeys(settings, settingsPath, {"auth", "users", "accounts", "udp"});
          } else if (protocol == "http") {
            checkKeys(settings, settingsPath, {"users", "accounts"});
          } else {
            // The protocol is already known to be one of three, so this branch means tunnel.
            checkKeys(settings, settingsPath, {"rewriteAddress", "rewritePort", "allowedNetwork"});
          }
        }
      }
      if (inbound.contains("sniffing")) {
        const JsonPath sniffingPath = child(inboundPath, "sniffing");
        requireObject(inbound.at("sniffing"), sniffingPath);
        checkKeys(inbound.at("sniffing"), sniffingPath,
                  {"enabled", "routeOnly", "destOverride", "metadataOnly", "domainsExcluded", "ipsExcluded"});
      }
    }
  }

  void checkDns() {
    const auto member = document_.find("dns");
    if (member == document_.end()) return;
    const JsonPath path{"dns"};
    if (!member->is_object()) fail("dns must be an object", path);
    // Presence alone is refused, even when the value is null.
    if (member->contains("queryStrategy"))
      fail(label(child(path, "queryStrategy")) + kManaged, child(path, "queryStrategy"));
    if (member->contains("tag")) definition(*member, path, false);
    const auto servers = member->find("servers");
    if (servers == member->end() || !servers->is_array()) return;
    for (std::size_t i = 0; i < servers->size(); ++i) {
      const Json& server = servers->at(i);
      // A server may also be a plain address text, which has no members to check.
      if (!server.is_object()) continue;
      const JsonPath serverPath = child(child(path, "servers"), static_cast<std::int64_t>(i));
      if (server.contains("queryStrategy")) {
        fail(label(child(serverPath, "queryStrategy")) + kManaged, child(serverPath, "queryStrategy"));
      }
      if (server.contains("tag")) definition(server, serverPath, false);
    }
  }

  void checkRouting() {
    const auto member = document_.find("routing");
    if (member == document_.end()) return;
    const JsonPath path{"routing"};
    requireObject(*member, path);
    // balancers is accepted because selection reads the balancer preference from it; fillSlots
    // later replaces the array with the compiled balancer.
    checkKeys(*member, path, {"domainStrategy", "rules", "balancers"});
    if (!member->contains("rules")) return;
    const JsonPath rulesPath = child(path, "rules");
    const Json& rules = objectArray(member->at("rules"), rulesPath);
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const Json& rule = rules[i];
      const JsonPath rulePath = child(rulesPath, static_cast<std::int64_t>(i));
      checkKeys(rule, rulePath,
                {"ruleTag", "domain", "ip", "port", "network", "protocol", "localOS", "inboundTag", "localIP",
                 "localPort", "balancerTag", "outboundTag"});
      // fillSlots leaves a single balancer, tagged "proxy", so another name would point to
      // nothing.
      if (rule.contains("balancerTag") && rule.at("balancerTag") != "proxy") {
        fail(label(rulePath) + ".balancerTag must use proxy", child(rulePath, "balancerTag"));
      }
      // "proxy" is refused here too: Xray looks outboundTag up among the outbounds, and "proxy"
      // names the balancer.
      if (rule.contains("outboundTag") && reservedReference(rule.at("outboundTag"))) {
        const JsonPath outboundPath = child(rulePath, "outboundTag");
        fail(label(outboundPath) + kReference, outboundPath);
      }
      const Json inboundTags = rule.value("inboundTag", Json());
      if (!inboundTags.is_array()) continue;
      for (std::size_t k = 0; k < inboundTags.size(); ++k) {
        // tunIn may be listed, since internalTag knows only the two prefixes. The path of the
        // refusal leads to the element itself, not just to the array.
        if (inboundTags[k].is_string() && internalTag(inboundTags[k].get<std::string>())) {
          fail(label(rulePath) + ".inboundTag" + kManaged,
               child(child(rulePath, "inboundTag"), static_cast<std::int64_t>(k)));
        }
      }
    }
  }

  const Json& document_;
  std::set<std::string> tags_;
};

}  // namespace

AdvancedRoutingDocument AdvancedRoutingDocument::parse(std::string_view text, bool allowMetadata,
                                                       std::optional<std::int64_t> id,
                                                       const std::optional<std::string>& name) {
  return fromJson(parseJson(text), allowMetadata, name, id);
}

AdvancedRoutingDocument AdvancedRoutingDocument::fromJson(const Json& json, bool allowMetadata,
                                                          const std::optional<std::string>& name,
                                                          std::optional<std::int64_t> id) {
  requireObject(json, JsonPath{});
  // A copy, because name and geodata are cut out below and what is left becomes the template.
  // Without allowMetadata both count as unknown fields, so the blocks that read them find nothing.
  Json document = json;
  if (allowMetadata) {
    checkKeys(document, JsonPath{},
              {"outbounds", "inbounds", "dns", "routing", "observatory", "fakeDns", "fakedns", "name", "geodata"});
  } else {
    checkKeys(document, JsonPath{}, {"outbounds", "inbounds", "dns", "routing", "observatory", "fakeDns", "fakedns"});
  }
  std::optional<std::string> documentName;
  if (auto member = document.find("name"); member != document.end()) {
    // A name that is not a string counts as length 0 and fails the lower bound. The length is
    // taken after trimming, but the text is kept as written.
    const std::size_t length =
        member->is_string() ? routing_path::codePoints(connect_text::trimmed(member->get<std::string>())) : 0;
    if (length < 1 || length > 32) fail("name must contain 1–32 characters", JsonPath{"name"});
    // Copied before the erase, which invalidates member.
    documentName = member->get<std::string>();
    document.erase("name");
  }
  std::vector<Json> assets;
  if (auto member = document.find("geodata"); member != document.end()) {
    assets = routingAssets(*member);
    document.erase("geodata");
  }
  // Must run before the next statement moves document away. From here on slotCount is 1, 2 or 3.
  const std::int64_t slotCount = TemplateChecker(document).check();
  // A name passed by the caller wins over the one in the document, though the latter still had to
  // pass its length check. With neither, the name is empty, which validate accepts but checkSave
  // does not.
  AdvancedRoutingProfile profile(id, name ? *name : documentName.value_or(""), slotCount, std::move(document));
  profile.validate();
  return AdvancedRoutingDocument{std::move(profile), std::move(assets)};
}

}  // namespace tovik
