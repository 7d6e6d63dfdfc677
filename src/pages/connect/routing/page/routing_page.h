#pragma once

#include <map>

// The routing page: Smart Routing, All via VPN and the custom routes as choices with Use, Edit
// and Delete, the routing-data entry, and the new-route button in the app bar.

#include <vector>

#include "pages/connect/routing/page/routing_page_controller.h"
#include "pages/shared/page_host.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace tovik {

class ButtonProgressIndicator;
class RoutingChoiceCard;

class RoutingPage : public PageHost<RoutingPageController> {
  Q_OBJECT

 public:
  RoutingPage(SqlExecutor& database, ConnectionCoordinator& coordinator,
              RoutingPageController::Dependencies dependencies = {}, QWidget* parent = nullptr);

  RoutingPageController& controller() { return holder(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render() override;
  void renderCards();
  void relayoutMargins();

  QToolButton* add_ = nullptr;
  QPushButton* emptyAdd_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  ButtonProgressIndicator* progress_ = nullptr;
  QLabel* loadFailure_ = nullptr;
  QPushButton* loadRetry_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QLabel* notice_ = nullptr;
  QVBoxLayout* fixedCards_ = nullptr;
  QVBoxLayout* routeCards_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* retry_ = nullptr;
  // The cards by their key, each shown again in place while its choice exists.
  std::map<QString, RoutingChoiceCard*> cards_;
};

}  // namespace tovik
