#include "pages/connect/connect_page_routes.h"

#include <QDebug>
#include <QVBoxLayout>

#include "pages/connect/connect_page.h"

namespace tovik {

namespace {

// The branch root is made with the shell, before the start-up has opened the database; the page
// itself is made the first time the root is shown (after the splash), over the services then.
class ConnectRoot : public QWidget {
 public:
  explicit ConnectRoot(PageServices services) : services_(std::move(services)) {
    setObjectName(QStringLiteral("connect-root"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (page_) return;
    try {
      ConnectPageServices page;
      page.database = &services_.database();
      page.coordinator = &services_.coordinator();
      page.preferences = &services_.preferences();
      if (services_.bus) page.bus = &services_.bus();
      if (services_.subscriptions) page.subscriptions = &services_.subscriptions();
      if (services_.ping) page.ping = &services_.ping();
      page_ = new ConnectPage(std::move(page));
      layout()->addWidget(page_);
    } catch (const std::exception& e) {
      // Shown again once the services are up.
      qWarning().noquote() << "Connect page failed:" << e.what();
    }
  }

 private:
  PageServices services_;
  ConnectPage* page_ = nullptr;
};

}  // namespace

void registerConnectPageRoutes(AppRouteList& routes, const PageServices& services) {
  routes.setBuilder(AppPageDestination::connect,
                    [services](const RouteState&) -> QWidget* { return new ConnectRoot(services); });
}

}  // namespace tovik
