#pragma once

// Connects the process's incoming application links to the link dispatcher: the link the
// process was started with and every link delivered while it runs. The launch link may reach
// the process on both paths (as the launch link and as the first delivered link); it is
// handled once.
//
// Start-up calls startAppLinks() and awaits captureInitialLink() early, before the window
// exists; the service manager calls init() when it starts the services and dispose() when it
// stops them; the application shell attaches its handlers to dispatcher().

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "service/shared/share/app_links/tovik_link_dispatcher.h"

namespace tovik {

class AppLinkSource;

class AppLinkIntake {
 public:
  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static AppLinkIntake& instance();
  static void setInstance(std::shared_ptr<AppLinkIntake> intake);

  AppLinkIntake(AppLinkSource& source, TovikLinkDispatcher::Dependencies dependencies);
  ~AppLinkIntake();
  AppLinkIntake(const AppLinkIntake&) = delete;
  AppLinkIntake& operator=(const AppLinkIntake&) = delete;

  TovikLinkDispatcher& dispatcher() { return dispatcher_; }

  // Listens to the source (nothing happens when it already does).
  void startAppLinks();
  // Passes on the launch link unless the source already delivered it, then waits until every
  // link so far is parsed. Never fails.
  QCoro::Task<void> captureInitialLink();
  // startAppLinks, then waits until every link that arrived before is parsed and queued.
  QCoro::Task<void> init();
  // Detaches the handlers and stops listening; a later startAppLinks listens again.
  void dispose();

 private:
  void streamed(const QString& link);
  void passOn(const QString& link);

  AppLinkSource& source_;
  TovikLinkDispatcher dispatcher_;
  bool listening_ = false;
  bool streamDelivered_ = false;
  std::optional<QString> firstStreamed_;
  std::optional<QString> launchLink_;
};

}  // namespace tovik
