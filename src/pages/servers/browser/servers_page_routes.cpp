#include "pages/servers/browser/servers_page_routes.h"

#include <QDebug>
#include <QVBoxLayout>

#include "pages/main/invalid_route.h"
#include "pages/servers/browser/server_group_page.h"
#include "pages/servers/browser/server_manual_groups_page.h"
#include "pages/servers/browser/servers_page.h"

namespace tovik {

namespace {

// The branch root is made with the shell, before the start-up has opened the database; the page
// itself is made the first time the root is shown, over the services then.
class ServersRoot : public QWidget {
 public:
  explicit ServersRoot(PageServices services) : services_(std::move(services)) {
    setObjectName(QStringLiteral("servers-root"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (page_) return;
    try {
      ServersPageServices page;
      page.database = &services_.database();
      page.coordinator = &services_.coordinator();
      page.preferences = &services_.preferences();
      if (services_.bus) page.bus = &services_.bus();
      if (services_.subscriptions) page.subscriptions = &services_.subscriptions();
      if (services_.ping) page.ping = &services_.ping();
      page_ = new ServersPage(std::move(page));
      layout()->addWidget(page_);
    } catch (const std::exception& e) {
      // Made again the next time the root is shown.
      qWarning().noquote() << "Servers page failed:" << e.what();
    }
  }

 private:
  PageServices services_;
  ServersPage* page_ = nullptr;
};

}  // namespace

void registerServersPageRoutes(AppRouteList& routes, const PageServices& services) {
  routes.setBuilder(AppPageDestination::servers,
                    [services](const RouteState&) -> QWidget* { return new ServersRoot(services); });
  routes.registerRequired<ServerGroupParams>(AppPageDestination::serverGroup,
                                             [bus = services.bus](const ServerGroupParams& params) -> QWidget* {
                                               if (!params.controller) return new InvalidRoutePage;
                                               return new ServerGroupPage(params, bus ? &bus() : nullptr);
                                             });
  routes.registerRequired<ServerManualGroupsParams>(AppPageDestination::serverManualGroups,
                                                    [](const ServerManualGroupsParams& params) -> QWidget* {
                                                      if (!params.servers) return new InvalidRoutePage;
                                                      return new ServerManualGroupsPage(params);
                                                    });
}

}  // namespace tovik
