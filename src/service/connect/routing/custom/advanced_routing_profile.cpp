/*
 * Reads the settings held in an advanced routing template and completes the template with entry
 * outbounds. selection extracts the balancer preference, and both validate and fillSlots build on
 * it. The template itself is never altered: copies carry it over whole and fillSlots works on its
 * own copy, so one profile can be filled repeatedly with different entries.
 */
#include "service/connect/routing/custom/advanced_routing_profile.h"

#include "core/model/xray_json.h"
#include "service/connect/routing/custom/json_path_label.h"
#include "service/connect/runtime_outbounds.h"
#include "service/connect/text_tools.h"
#include "service/connect/xray_fragment.h"

namespace tovik {

// Counts the template's own rules; the catch-all that fillSlots may add is not included. A missing
// or misshapen routing or rules member counts as 0.
std::int64_t AdvancedRoutingProfile::ruleCount() const {
  const auto routing = template_.find("routing");
  if (routing == template_.end() || !routing->is_object()) return 0;
  const auto rules = routing->find("rules");
  if (rules == routing->end() || !rules->is_array()) return 0;
  return static_cast<std::int64_t>(rules->size());
}

std::string AdvancedRoutingProfile::encode() const { return writeJsonIndented(template_); }

RoutingSelectionSettings AdvancedRoutingProfile::selection() const {
  std::optional<XrayObservatory> observatory;
  std::optional<XrayRouting> routing;
  if (auto member = template_.find("observatory"); member != template_.end() && member->is_object()) {
    observatory = XrayObservatory::fromJson(*member);
  }
  if (auto member = template_.find("routing"); member != template_.end() && member->is_object()) {
    // Only the balancer preference matters here; the rules may use members the record lacks.
    Json balancers = Json::object();
    if (member->contains("balancers")) balancers["balancers"] = member->at("balancers");
    routing = XrayRouting::fromJson(balancers);
  }
  return RoutingSelectionSettings::fromXray(observatory, routing);
}

void AdvancedRoutingProfile::validate() const {
  selection().validate();
  // Only the upper limit is held, so an empty name passes here; checkSave asks for at least one
  // character.
  if (routing_path::codePoints(connect_text::trimmed(name_)) > 32) {
    throw FormatError("Custom route name must contain at most 32 characters");
  }
}

AdvancedRoutingProfile AdvancedRoutingProfile::copyWith(const std::string& name, std::optional<std::int64_t> id,
                                                        bool clearId) const {
  // clearId beats id, and without either the own id stays: from id 5, passing 7 gives 7, passing
  // nothing gives 5, and clearId gives none.
  AdvancedRoutingProfile copy(clearId ? std::nullopt : (id ? id : id_), name, entryCount_, template_);
  copy.validate();
  return copy;
}

std::shared_ptr<const RoutingConfiguration> AdvancedRoutingProfile::copyConfiguration(const std::string& name,
                                                                                      std::optional<std::int64_t> id,
                                                                                      bool clearId) const {
  return std::make_shared<AdvancedRoutingProfile>(copyWith(name, id, clearId));
}

Json AdvancedRoutingProfile::fillSlots(const std::vector<Json>& entries, bool includeLanProxy) const {
  Json result = template_;
  std::vector<Json> others;
  const Json& outbounds = template_.at("outbounds");
  // Skips the slots: with entryCount_ 2 and five outbounds, indexes 2 to 4 are the template's own.
  for (std::size_t i = static_cast<std::size_t>(entryCount_); i < outbounds.size(); ++i) others.push_back(outbounds[i]);
  Json filled = Json::array();
  std::vector<std::string> tags;
  for (Json& entry : XrayFragment::connectEntries(entries, others)) {
    // The tag is read before the move on the next line takes the entry's content away.
    tags.push_back(entry.value("tag", std::string()));
    filled.push_back(std::move(entry));
  }
  // The entries stay in front because Xray sends traffic that matches no rule to the first
  // outbound.
  for (const Json& other : others) filled.push_back(other);
  filled.push_back(createFreedomOutbound("direct").toJson());
  filled.push_back(createBlackholeOutbound().toJson());
  result["outbounds"] = std::move(filled);

  const RoutingSelectionCompilation compiled = selection().compile(tags);
  Json routing = result.value("routing", Json::object());
  // Replaces the template's balancers, whose preference has already gone into compiled through
  // selection.
  routing["balancers"] = Json::array({compiled.balancer.toJson()});
  // Under leastPing, unmatched traffic has to reach the balancer rather than the first outbound.
  // Xray takes the first matching rule, so the catch-all goes last to leave the template's rules
  // their precedence.
  if (compiled.leastPing) {
    XrayRoutingRule catchAll;
    catchAll.inboundTag =
        includeLanProxy ? std::vector<std::string>{"tunIn", "app-lan-proxy"} : std::vector<std::string>{"tunIn"};
    catchAll.balancerTag = "proxy";
    catchAll.ruleTag = "app-proxy-catchall";
    if (!routing.contains("rules") || !routing["rules"].is_array()) routing["rules"] = Json::array();
    routing["rules"].push_back(catchAll.toJson());
  }
  result["routing"] = std::move(routing);
  result["observatory"] = compiled.observatory.toJson();
  return result;
}

}  // namespace tovik
