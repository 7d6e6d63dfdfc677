#pragma once

// The services the service manager starts and stops, one member a step. The application wires
// the real services in (src/main); tests hand in recorders. A member left empty is a service
// this build does not carry yet: its step is skipped as if it had run.

#include <QCoroTask>
#include <functional>

namespace tovik {

struct ManagedServices {
  // Start, in the manager's order.
  std::function<QCoro::Task<void>()> activateWidgets;           // home-screen widgets (inert here)
  std::function<QCoro::Task<bool>()> prepareStorage;            // opens the database; true when fresh
  std::function<QCoro::Task<void>()> initNetClient;             // the download client's User-Agent
  std::function<QCoro::Task<void>(bool fresh)> installGeoData;  // routing-data files, orphans reset when fresh
  std::function<QCoro::Task<void>()> ensureRuntime;             // the core's runtime files
  std::function<QCoro::Task<void>()> initCoordinator;           // the connection coordinator
  std::function<QCoro::Task<void>()> activateAutomation;        // automation hooks (inert here)
  std::function<QCoro::Task<void>()> initNotifications;
  std::function<void()> initTray;  // synchronous: icon creation fails here
  std::function<QCoro::Task<void>()> initWindow;
  std::function<QCoro::Task<void>()> initLinks;            // the application link service
  std::function<QCoro::Task<void>()> handleServicesReady;  // the start-up decision
  std::function<void()> startBackgroundTasks;              // the data-update scheduler; not awaited
  std::function<QCoro::Task<void>()> startLocalApi;
  std::function<void()> startAutomaticPing;        // not awaited
  std::function<QCoro::Task<void>()> checkUpdate;  // not awaited; reports no failure
  // Brings the main window forward after a failed start.
  std::function<QCoro::Task<void>()> showMainWindow;

  // Stop, in the manager's order.
  std::function<void()> stopLocalApi;
  std::function<void()> stopAutomaticPing;
  std::function<void()> disposeTray;
  std::function<void()> disposeLinks;
  std::function<void()> detachQuickActions;
  std::function<void()> disposeWindow;
  std::function<void()> disposeBackgroundTasks;
};

}  // namespace tovik
