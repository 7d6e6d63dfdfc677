/*
 * Connects the add-servers page and the subscription editor to the application's routes. Each
 * route's factory builds a new set of controller services from the application's services when its
 * page is created.
 */
#include "pages/servers/import/servers_import_routes.h"

#include "core/db/app_database.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/share/transfer/configuration_transfer_service.h"
#include "pages/servers/import/servers_import_page.h"
#include "pages/servers/subscription/subscription_editor_page.h"

namespace tovik {

ServerImportController::Services serverImportServices(const PageServices& services) {
  ServerImportController::Services flow;
  flow.database = &services.database();
  flow.subscriptions = &services.subscriptions();
  // An imported configuration's routing data is staged by the application's transfer service.
  ConfigurationTransferService* transfer = &services.transfer();
  // The callback holds a plain pointer, so the transfer service has to outlive every controller
  // given these services.
  flow.import.prepareAssets = [transfer](std::vector<GeoDataInput> inputs) {
    return transfer->prepareAssets(std::move(inputs));
  };
  // The bus provider may be unset; calling it then is avoided and the field keeps its default.
  if (services.bus) flow.bus = &services.bus();
  return flow;
}

// The factories run after this function returns, so they capture the services by value.
void registerServersImportRoutes(AppRouteList& routes, const PageServices& services) {
  routes.registerOptional<ServersImportParams>(
      AppPageDestination::serversImport, [services](std::optional<ServersImportParams> params, QWidget* parent) {
        // Opened without parameters, the page starts with no text and not as coming from a link.
        return new ServersImportPage(serverImportServices(services), params ? params->text : QString(),
                                     params && params->fromLink, parent);
      });
  routes.registerRequired<SubscriptionEditParams>(
      AppPageDestination::subscriptionEdit, [services](const SubscriptionEditParams& params, QWidget* parent) {
        return new SubscriptionEditorPage(serverImportServices(services), params.id, parent);
      });
}

}  // namespace tovik
