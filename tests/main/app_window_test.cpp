#include "support/app_window_fixture.h"

#include <gtest/gtest.h>

#include "core/preferences/preferences_key.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using AppWindowTest = test::AppWindowFixture;

TEST_F(AppWindowTest, OpensOnTheConnectBranchAndSurvivesARestartOverTheSameProfile) {
  EXPECT_TRUE(services().dataServicesBuilt());
  // The start-up left its marks in the profile; a second window over it starts the same way.
  EXPECT_FALSE(test::runTask(services().preferences().readFirstRun()));
  go(QStringLiteral("/settings"));
  reopenWindow();
  EXPECT_TRUE(router().location().startsWith(QStringLiteral("/connect")));
}

}  // namespace
}  // namespace tovik
