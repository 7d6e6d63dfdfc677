// The start's font work off the UI thread: the configuration read, then the first frame's fonts
// registered on a thread of their own, over before the window's first widget.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <atomic>
#include <thread>

#include "main/font_config_warm_up.h"
#include "pages/theme/app_fonts.h"

namespace tovik {
namespace {

TEST(FontConfigWarmUp, TheFirstFrameFontsRegisteredOnItsThreadAreThereOnceWaitedFor) {
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  FontConfigWarmUp warmUp;
  warmUp.thenRegister([&] {
    ranOn = std::this_thread::get_id();
    registerFirstFrameFonts();
    done = true;
  });
  warmUp.wait();
  EXPECT_TRUE(done);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  // The window's thread finds the families the other thread registered.
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Geist")));
  EXPECT_TRUE(registerFirstFrameFonts().failed.isEmpty());
}

TEST(FontConfigWarmUp, GoingAwayWaitsForARegistrationUnderWay) {
  std::atomic<bool> done{false};
  {
    FontConfigWarmUp warmUp;
    warmUp.thenRegister([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      done = true;
    });
  }
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace tovik
