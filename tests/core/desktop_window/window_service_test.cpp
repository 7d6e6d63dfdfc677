// The window service over a real top-level widget.

#include "core/desktop_window/window_service.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include "core/desktop_window/first_window_geometry.h"
#include "core/desktop_window/product_mark.h"
#include "core/errors/errors.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::runTask;

// The first window on screens of every size, including a 2x scale factor that halves the
// logical pixels of a 1920 by 1080 screen.
TEST(FirstWindowGeometry, FitsTheScreensFreeAreaAndCentresOnIt) {
  struct Case {
    const char* name;
    QRect available;
    QSize decoration;
    QRect frame;
    QSize minimum;
  };
  const Case cases[] = {
      {"large screen", QRect(0, 0, 1920, 1040), QSize(0, 0), QRect(670, 100, 580, 840), QSize(480, 600)},
      {"large screen, title bar", QRect(0, 0, 1920, 1040), QSize(2, 40), QRect(669, 80, 580, 840), QSize(480, 600)},
      {"2x scale (960 by 508 logical)", QRect(0, 0, 960, 508), QSize(0, 32), QRect(190, 0, 580, 476), QSize(480, 476)},
      {"exactly the preferred size", QRect(0, 0, 580, 840), QSize(0, 0), QRect(0, 0, 580, 840), QSize(480, 600)},
      {"narrow and short", QRect(0, 0, 400, 500), QSize(0, 0), QRect(0, 0, 400, 500), QSize(400, 500)},
      {"second screen with a panel", QRect(1920, 30, 1280, 690), QSize(0, 30), QRect(2270, 30, 580, 660),
       QSize(480, 600)},
  };
  for (const Case& c : cases) {
    const FirstWindowGeometry g = firstWindowGeometry(c.available, c.decoration);
    EXPECT_EQ(g.frame, c.frame) << c.name;
    EXPECT_EQ(g.minimum, c.minimum) << c.name;
    const QRect outer(g.frame.topLeft(), g.frame.size() + c.decoration);
    EXPECT_TRUE(c.available.contains(outer)) << c.name << ": the whole window, frame included, is on the screen";
  }
}

// The mark at every size it is drawn: the connect page's title (32 px at 1x to 3x), the setup's
// welcome (96 px), a title bar or task switcher asking the icon; the small picture's limit and
// one past it, and sizes beyond the bundled picture.
TEST(ProductMark, IsDecodedAtTheSizeItIsDrawn) {
  for (const int pixels : {16, 32, 48, 64, 65, 96, 144, 384}) {
    for (const bool icon : {false, true}) {
      const QImage mark = icon ? productMarkIcon().pixmap(QSize(pixels, pixels)).toImage() : productMarkImage(pixels);
      const char* road = icon ? "icon" : "image";
      ASSERT_EQ(mark.size(), QSize(pixels, pixels)) << road << " " << pixels;
      EXPECT_GT(qAlpha(mark.pixel(pixels / 2, pixels / 4)), 200) << road << " " << pixels << ": the drawn mark";
      EXPECT_EQ(qAlpha(mark.pixel(0, 0)), 0) << road << " " << pixels << ": rounded corners stay transparent";
    }
  }
  EXPECT_EQ(productMarkIcon().pixmap(QSize(1024, 1024)).size(), QSize(384, 384)) << "never scaled up";
  EXPECT_EQ(productMarkIcon().availableSizes(), QList<QSize>{QSize(384, 384)});
  EXPECT_TRUE(productMarkImage(0).isNull());
}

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
  // The screen's free area decides: 580 by 840 where it fits, shrunk where it does not.
  const FirstWindowGeometry expected = firstWindowGeometry(window.screen()->availableGeometry(), QSize(0, 40));
  EXPECT_EQ(window.size(), expected.frame.size());
  EXPECT_EQ(window.minimumSize(), expected.minimum);
  EXPECT_FALSE(window.windowIcon().isNull()) << "the product mark is the window's icon";
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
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
