/*
 * Turns the fields of a basic custom profile into a stored Xray document and back. The outbounds
 * list is positional: empty objects stand for entry nodes, then comes the optional fragment
 * outbound, then the optional managed DNS outbound. Writing validates first and lays out that
 * sequence; reading peels it off from the front, fills the fields and validates the result. The
 * two directions must change together, or stored profiles stop loading.
 */
#include "service/connect/routing/custom/routing_profile_state.h"

#include "service/connect/routing/custom/json_path_label.h"
#include "service/connect/text_tools.h"

namespace tovik {

namespace {

using routing_path::child;
using routing_path::fail;

constexpr const char* kSlotsMessage =
    "outbounds must start with 1–3 empty object slots followed by an optional fragment freedom outbound and "
    "optional managed DNS outbound";

// The type test must come first, since value() throws on anything but an object. A missing tag or
// protocol reads as null and simply compares unequal. Other members are not examined, so they are
// carried through as they stand.
bool isFragment(const Json& outbound) {
  return outbound.is_object() && outbound.value("tag", Json()) == "fragment" &&
         outbound.value("protocol", Json()) == "freedom";
}

// Callers must keep the proxy policy out, because everything except empty is written as "direct".
// The rule order matters too: readManagedDnsOutbound expects the hijack first and the fallback
// second.
Json managedDnsOutbound(NonAddressDnsPolicy policy) {
  Json rules = Json::array();
  rules.push_back(Json{{"action", "hijack"}, {"qType", "1,28"}});
  rules.push_back(Json{{"action", policy == NonAddressDnsPolicy::empty ? "return" : "direct"}});
  Json outbound = Json::object();
  outbound["tag"] = "dnsOut";
  outbound["protocol"] = "dns";
  outbound["settings"] = Json{{"rules", std::move(rules)}};
  return outbound;
}

// The managed DNS outbound's fallback action gives the non-address policy.
NonAddressDnsPolicy readManagedDnsOutbound(const Json& outbound, const JsonPath& path) {
  // Exactly three members, two of them fixed here, leave room for one more, and the lookup below
  // insists that it is settings. So an extra member is refused rather than lost on the next save.
  if (!outbound.is_object() || outbound.size() != 3 || outbound.value("tag", Json()) != "dnsOut" ||
      outbound.value("protocol", Json()) != "dns") {
    fail("Custom DNS outbound must contain only dnsOut tag, dns protocol and settings", path);
  }
  const JsonPath settingsPath = child(path, "settings");
  const auto settings = outbound.find("settings");
  if (settings == outbound.end() || !settings->is_object() || settings->size() != 1 || !settings->contains("rules")) {
    fail("Custom DNS outbound settings must contain only rules", settingsPath);
  }
  const JsonPath rulesPath = child(settingsPath, "rules");
  const Json& rules = settings->at("rules");
  if (!rules.is_array() || rules.size() != 2) {
    fail("Custom DNS outbound requires one A/AAAA hijack and one fallback rule", rulesPath);
  }
  const Json& hijack = rules.at(0);
  if (!hijack.is_object() || hijack.size() != 2 || hijack.value("action", Json()) != "hijack" ||
      hijack.value("qType", Json()) != "1,28") {
    fail("Custom DNS outbound must hijack exactly A/AAAA queries first", child(rulesPath, 0));
  }
  const Json& fallback = rules.at(1);
  if (!fallback.is_object() || fallback.size() != 1) {
    fail("Custom DNS outbound fallback must contain only an action", child(rulesPath, 1));
  }
  // A fallback whose single member is not an action gives null here and ends in the same refusal
  // as an unknown action.
  const Json action = fallback.value("action", Json());
  if (action == "direct") return NonAddressDnsPolicy::direct;
  if (action == "return") return NonAddressDnsPolicy::empty;
  fail("Custom DNS outbound fallback must use direct or return", child(child(rulesPath, 1), "action"));
}

}  // namespace

// The checks stop at the first failure, so their order decides which error is reported.
void RoutingProfileState::validate() const {
  fields_.dns.validate(true);
  if (fields_.fakeDns && !fields_.sniffing.enabled) throw FormatError("FakeDNS requires managed sniffing");
  fields_.selection.validate();
  // Length is counted in code points after trimming, so a multi-byte character counts once. An
  // empty name passes here; the row reader sets its own minimum.
  if (routing_path::codePoints(connect_text::trimmed(fields_.name)) > 32) {
    throw FormatError("Custom route name must contain at most 32 characters");
  }
  if (fields_.entryCount < 1 || fields_.entryCount > 3) throw FormatError("Custom routing requires 1–3 entry nodes");
  if (fields_.fragmentOutbound && !isFragment(*fields_.fragmentOutbound)) {
    // The fragment sits right after the entry slots, so its index equals the entry count: with 2
    // entries the slots are 0 and 1 and the fragment is outbounds[2].
    fail("Custom routing supports only a freedom outbound tagged fragment", JsonPath{"outbounds", fields_.entryCount});
  }
}

// clearId wins over a given id, and without either the current id stays. The copy is not
// validated.
RoutingProfileState RoutingProfileState::copyWith(const std::string& name, std::optional<std::int64_t> id,
                                                  bool clearId) const {
  Fields fields = fields_;
  fields.name = name;
  fields.id = clearId ? std::nullopt : (id ? id : fields_.id);
  return RoutingProfileState(std::move(fields));
}

std::shared_ptr<const RoutingConfiguration> RoutingProfileState::copyConfiguration(const std::string& name,
                                                                                   std::optional<std::int64_t> id,
                                                                                   bool clearId) const {
  return std::make_shared<RoutingProfileState>(copyWith(name, id, clearId));
}

XrayJson RoutingProfileState::xrayJson() const {
  validate();
  XrayJson document;
  document.dns = fields_.dns.toStoredXrayDns(fields_.fakeDns);
  XrayInbound placeholder;
  placeholder.tag = "tunIn";
  // This inbound exists to carry the sniffing options; fromXrayJson takes them back from the first
  // inbound.
  placeholder.sniffing = fields_.sniffing.toXraySniffing(fields_.fakeDns, true);
  document.inbounds = std::vector<XrayInbound>{placeholder};
  document.observatory = fields_.selection.toStoredObservatory();
  // validate() has limited the count to 1–3, so the cast cannot wrap a negative number into a huge
  // size.
  std::vector<Json> outbounds(static_cast<std::size_t>(fields_.entryCount), Json::object());
  if (fields_.fragmentOutbound) outbounds.push_back(*fields_.fragmentOutbound);
  // The proxy policy is stored as the absence of a DNS outbound. Two entries with a fragment and
  // the direct policy give {}, {}, fragment, dnsOut.
  if (fields_.dns.nonAddressPolicy != NonAddressDnsPolicy::proxy) {
    outbounds.push_back(managedDnsOutbound(fields_.dns.nonAddressPolicy));
  }
  document.outbounds = std::move(outbounds);
  XrayRouting routing = fields_.selection.toStoredRouting();
  routing.domainStrategy = "IPIfNonMatch";
  // Without rules the member stays unset instead of becoming an empty list; the reader treats both
  // alike.
  if (!fields_.rules.empty()) {
    std::vector<XrayRoutingRule> rules;
    for (const auto& rule : fields_.rules) rules.push_back(rule.xrayJson());
    routing.rules = std::move(rules);
  }
  document.routing = std::move(routing);
  return document;
}

Json RoutingProfileState::toJson() const { return xrayJson().toJson(); }

std::string RoutingProfileState::encode() const { return writeJsonIndented(toJson()); }

RoutingProfileState RoutingProfileState::fromXrayJson(std::optional<std::int64_t> id, const std::string& name,
                                                      const XrayJson& document) {
  // Fields has no place for these members, so accepting them would drop them silently on the next
  // save.
  if (document.env || document.geodata || document.log || document.fakedns || document.policy || document.stats ||
      document.metrics) {
    throw FormatError("Unsupported Custom routing field");
  }
  if (!document.outbounds) fail("outbounds must be an array", JsonPath{"outbounds"});
  const std::vector<Json>& outbounds = *document.outbounds;
  // Counting stops at the first outbound that is not an empty object, so a later empty object is
  // not a slot. The count never exceeds the list size, which keeps the subtraction below from
  // wrapping.
  std::size_t slotCount = 0;
  while (slotCount < outbounds.size() && outbounds[slotCount].is_object() && outbounds[slotCount].empty()) ++slotCount;
  if (slotCount < 1 || slotCount > 3 || outbounds.size() - slotCount > 2) fail(kSlotsMessage, JsonPath{"outbounds"});

  std::vector<Json> rest(outbounds.begin() + static_cast<std::ptrdiff_t>(slotCount), outbounds.end());
  std::optional<Json> fragment;
  if (!rest.empty() && isFragment(rest.front())) {
    fragment = rest.front();
    rest.erase(rest.begin());
  }
  // At most two outbounds follow the slots, so two can remain here only when the first of them is
  // not the fragment, for example when the DNS outbound precedes it.
  if (rest.size() > 1) fail("Custom routing supports one fragment and one managed DNS outbound", JsonPath{"outbounds"});
  NonAddressDnsPolicy policy = NonAddressDnsPolicy::proxy;
  if (rest.size() == 1) {
    // Restores the position in the full list for diagnostics: 2 slots and a fragment put the DNS
    // outbound at index 3.
    const auto index = static_cast<std::int64_t>(slotCount + (fragment ? 1 : 0));
    policy = readManagedDnsOutbound(rest.front(), JsonPath{"outbounds", index});
  }

  Fields fields;
  fields.id = id;
  fields.name = name;
  fields.entryCount = static_cast<std::int64_t>(slotCount);
  fields.dns = RoutingDnsSettings::fromXrayDns(document.dns);
  // Must follow the assignment of dns, which replaces the whole settings object including the
  // policy.
  fields.dns.nonAddressPolicy = policy;
  if (document.dns && document.dns->servers) {
    for (const auto& server : *document.dns->servers) {
      // Fake DNS has no member of its own in the document; a server with this tag turns it on.
      if (server.tag == "app-dns-fake") fields.fakeDns = true;
    }
  }
  if (document.inbounds && !document.inbounds->empty()) {
    fields.sniffing = RoutingSniffingSettings::fromXraySniffing(document.inbounds->front().sniffing);
  }
  fields.selection = RoutingSelectionSettings::fromXray(document.observatory, document.routing);
  fields.fragmentOutbound = fragment;
  if (document.routing && document.routing->rules) {
    const auto& rules = *document.routing->rules;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      fields.rules.push_back(
          RoutingRuleState::fromXrayJson(rules[i], JsonPath{"routing", "rules", static_cast<std::int64_t>(i)}));
    }
  }
  RoutingProfileState profile(std::move(fields));
  profile.validate();
  return profile;
}

}  // namespace tovik
