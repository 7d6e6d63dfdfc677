#pragma once

// The start-up decision, run once the services are up: publish the first tray menu, then
// connect by itself when connect-on-launch is on and nothing suppressed it, and bring the window
// forward for every outcome but a connection that came up. The flags belong to the start-up
// service, which hands them in.

#include <QCoroTask>
#include <functional>

#include "service/connect/view/connection_view.h"

namespace tovik {

struct ServicesReadyDecision {
  // Sets the services-ready-handled flag; false when it was set already (the decision has run).
  std::function<bool()> markHandled;
  std::function<bool()> connectOnLaunch;
  std::function<bool()> connectSuppressed;
  std::function<QCoro::Task<void>()> refreshTray;  // the first tray publication
  std::function<ConnectionView()> currentView;
  std::function<QCoro::Task<void>()> connect;
  std::function<QCoro::Task<void>()> showMainWindow;
};

QCoro::Task<void> handleServicesReady(ServicesReadyDecision decision);

}  // namespace tovik
