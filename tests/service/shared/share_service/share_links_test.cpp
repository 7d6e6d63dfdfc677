// The share service's link half: each call reaches the link intake it was built over, so the
// launch link and links delivered while the process runs end up queued at the dispatcher.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "service/shared/share/app_links/app_link_intake.h"
#include "service/shared/share/app_links/app_link_source.h"
#include "service/shared/share/share_service/share_service.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

QString importLink(int n) { return QStringLiteral("tovik://import?data=item%3A") + QString::number(n); }

TEST(ShareServiceLinks, CallsReachItsIntake) {
  struct Case {
    const char* what;
    std::function<void(AppLinkSource&)> before;                // what the runner did before the call
    std::function<void(ShareService&, AppLinkSource&)> calls;  // the share service's calls, and links after them
    std::size_t waiting;                                       // links queued at the dispatcher afterwards
  };
  const std::vector<Case> cases = {
      {"no call: links stay with the source", [](AppLinkSource& s) { s.deliver(importLink(1)); },
       [](ShareService&, AppLinkSource&) {}, 0},
      {"the launch link is captured", [](AppLinkSource& s) { s.setLaunchLink(importLink(1)); },
       [](ShareService& share, AppLinkSource&) {
         share.startAppLinks();
         runTask(share.captureInitialLink());
       },
       1},
      {"init takes kept links and listens for later ones", [](AppLinkSource& s) { s.deliver(importLink(1)); },
       [](ShareService& share, AppLinkSource& s) {
         runTask(share.init());
         s.deliver(importLink(2));
       },
       2},
      {"after dispose links wait in the source", [](AppLinkSource&) {},
       [](ShareService& share, AppLinkSource& s) {
         runTask(share.init());
         s.deliver(importLink(1));
         share.dispose();
         s.deliver(importLink(2));
         s.deliver(importLink(3));
       },
       1},
  };
  for (const Case& c : cases) {
    AppLinkSource source;
    TovikLinkDispatcher::Dependencies d;
    d.readAllowLinkControl = []() -> QCoro::Task<bool> { co_return true; };
    d.showMainWindow = []() -> QCoro::Task<void> { co_return; };
    d.suppressConnectOnAppLaunch = [] {};
    auto intake = std::make_shared<AppLinkIntake>(source, d);
    ShareService share(*intake);
    c.before(source);
    c.calls(share, source);
    runTask(intake->dispatcher().received());
    EXPECT_EQ(intake->dispatcher().waiting(), c.waiting) << c.what;
    intake->dispose();
  }
}

}  // namespace
}  // namespace tovik::test
