// The desktop tray: its icons are in the application's resources, and a desktop without a
// tray refuses the icon with a clear error instead of showing nothing.
#include "service/shared/menu/tray/qt_tray_platform.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSystemTrayIcon>

#include "core/errors/errors.h"
#include "service/shared/menu/tray/tray_service.h"

namespace tovik {
namespace {

TEST(QtTrayPlatformTest, BothIconsLoadFromTheResources) {
  for (const char* path : {TrayService::kRunningIcon, TrayService::kNotRunningIcon}) {
    SCOPED_TRACE(path);
    const QImage image(QStringLiteral(":/") + QString::fromLatin1(path));
    EXPECT_FALSE(image.isNull());
  }
}

TEST(QtTrayPlatformTest, WithoutATrayTheIconIsRefused) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this desktop has a tray";
  QtTrayPlatform platform;
  try {
    platform.init([] {}, [](bool) {});
    FAIL() << "an icon was created without a tray";
  } catch (const StateError& error) {
    EXPECT_STREQ(error.what(), "Unable to create the tray icon");
  }
  EXPECT_THROW(platform.setIcon(QString::fromLatin1(TrayService::kRunningIcon)), StateError);
  platform.dispose();
}

}  // namespace
}  // namespace tovik
