#include "pages/advanced/xray/dialing/server_dialing_controller.h"

#include "core/async/launch.h"

namespace tovik {

ServerDialingController::ServerDialingController(Services services, PageUi& ui)
    : PolicyDraftController(std::move(services), ui) {
  launch(this, QStringLiteral("Load server dialing"), load());
}

ServerDialingSettings ServerDialingController::dialing() const {
  if (!state().draft) return {};
  return ServerDialingSettings::fromJson(state().draft->policy.value("dialing", Json::object()));
}

bool ServerDialingController::happyEyeballsAvailable() const {
  if (!state().draft) return false;
  const ServerDomainStrategy strategy = dialing().domainStrategy;
  return state().draft->policy.value("ipv6Enabled", false) &&
         (strategy == ServerDomainStrategy::system || strategy == ServerDomainStrategy::useIp);
}

void ServerDialingController::setDomainStrategy(std::optional<ServerDomainStrategy> strategy) {
  if (strategy) update("domainStrategy", std::string(serverDomainStrategyName(*strategy)), "dialing");
}

void ServerDialingController::setHappyEyeballs(bool enabled) {
  if (happyEyeballsAvailable()) update("happyEyeballs", enabled, "dialing");
}

}  // namespace tovik
