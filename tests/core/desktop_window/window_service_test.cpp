// The window service over a real top-level widget.

#include "core/desktop_window/window_service.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>

#include "core/errors/errors.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::runTask;

TEST(WindowService, WithoutAWindowEveryOperationFails) {
  WindowService service;
  EXPECT_THROW(runTask(service.prepare()), StateError);
  EXPECT_THROW(runTask(service.showAndFocus()), StateError);
  EXPECT_THROW(runTask(service.hide()), StateError);
}

TEST(WindowService, PreparesSizeAndTurnsCloseIntoHide) {
  QWidget window;
  WindowService service;
  service.setWindow(&window);
  service.setCanHideOnClose([] { return true; });
  int quits = 0;
  service.setOnUnreachableClose([&] { ++quits; });
  runTask(service.prepare());
  EXPECT_EQ(window.size(), QSize(580, 840));
  EXPECT_EQ(window.minimumSize(), QSize(480, 600));
  EXPECT_FALSE(window.isVisible()) << "the window stays hidden until the start-up shows it";
  EXPECT_FALSE(runTask(service.refreshTitlebarHeight()));

  runTask(service.showAndFocus());
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.close()) << "the close is refused";
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(quits, 0);

  // With nothing to bring it back, a close ends the application instead.
  runTask(service.showAndFocus());
  service.setCanHideOnClose([] { return false; });
  window.close();
  EXPECT_EQ(quits, 1);
}

TEST(WindowService, ShowAndFocusRestoresAMinimisedWindow) {
  QWidget window;
  WindowService service;
  service.setWindow(&window);
  window.showMinimized();
  runTask(service.showAndFocus());
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  runTask(service.hide());
  EXPECT_FALSE(window.isVisible());
}

TEST(WindowService, TaskbarButtonFollowsThePreference) {
  QWidget window;
  WindowService service;
  service.setWindow(&window);
  window.show();
  runTask(service.setHideDockIcon(true));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(window.isVisible()) << "a visible window stays visible";
  runTask(service.setHideDockIcon(false));
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::Tool));
  service.dispose();
  EXPECT_FALSE(service.isInitialised());
}

}  // namespace
}  // namespace tovik
