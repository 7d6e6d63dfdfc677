/*
 * Reads and writes the dialing group of the policy draft, which it starts loading on construction.
 * Reads work without a draft by returning defaults, and edits go through setValue().
 */
#include "pages/advanced/xray/dialing/server_dialing_controller.h"

#include "core/async/launch.h"

namespace tovik {

namespace {

PolicyEditorContext dialingContext(PolicyEditorContext context) {
  context.requireInterface = false;
  return context;
}

}  // namespace

ServerDialingController::ServerDialingController(PolicyEditorContext context, PageUi& ui)
    : PolicyEditorController(dialingContext(std::move(context)), std::nullopt, ui) {
  launch(this, QStringLiteral("Load server dialing"), load());
}

ServerDialingSettings ServerDialingController::dialing() const {
  if (!state().draft) return {};
  return ServerDialingSettings::fromJson(group("dialing"));
}

// Needs IPv6 enabled and a strategy of system or useIp: with IPv6 on, useIp gives true but
// ipv4First gives false. A missing ipv6Enabled counts as off.
bool ServerDialingController::happyEyeballsAvailable() const {
  if (!state().draft) return false;
  const ServerDomainStrategy strategy = dialing().domainStrategy;
  return value().value("ipv6Enabled", false) &&
         (strategy == ServerDomainStrategy::system || strategy == ServerDomainStrategy::useIp);
}

void ServerDialingController::setDomainStrategy(std::optional<ServerDomainStrategy> strategy) {
  if (strategy) setValue("domainStrategy", std::string(serverDomainStrategyName(*strategy)), std::string("dialing"));
}

// Checked again here, so a call while the option is unavailable leaves the stored value alone.
void ServerDialingController::setHappyEyeballs(bool enabled) {
  if (happyEyeballsAvailable()) setValue("happyEyeballs", enabled, std::string("dialing"));
}

}  // namespace tovik
