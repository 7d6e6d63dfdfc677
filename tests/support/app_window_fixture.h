#pragma once

// The application's real window for journey tests: the services the program builds (over a
// temporary profile, the built core library and a copy of the stand-in core as the VPN's core
// process), every screen's route, the root view in a top-level window, opened as the program
// opens it. The profile survives closeWindow, so reopenWindow is a restart.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <functional>
#include <memory>
#include <unistd.h>

#include "core/async/run_in_pool.h"
#include "core/constants/app_identity.h"
#include "core/ffi/vpn/core_run_files.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "main/app_services.h"
#include "main/app_window.h"
#include "main/root_fixture.h"
#include "pages/main/adaptive_main_shell.h"
#include "pages/main/go_route_app.h"
#include "platform/posix/process/linux_core_process.h"
#include "support/settle.h"
#include "support/test_paths.h"
#include "support/wait_until.h"

namespace tovik::test {

class AppWindowFixture : public RootFixture {
 protected:
  void SetUp() override {
    RootFixture::SetUp();
    if (HasFatalFailure()) return;
    applyAppIdentity();
    corePath_ = dir_.file(QStringLiteral("TovikCore"));
    ASSERT_TRUE(QFile::copy(requiredTestPath("TOVIK_CORE_EXECUTABLE"), corePath_));
    QFile(corePath_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    coreOptions_.marks = {corePath_, CoreRunFiles(vpnFolder()).inputDir(), ::getuid()};
    openWindow();
  }

  void TearDown() override {
    closeWindow();
    LinuxCoreProcess::stopAllBlocking(coreOptions_);
  }

  // The platform the services are built over; a suite may change a part before SetUp opens the
  // window (override and call this).
  virtual PlatformParts windowParts() {
    PlatformParts made = parts();
    const LinuxCoreProcessOptions options = coreOptions_;
    const QString core = corePath_;
    made.makeVpnApi = [options, core](const QString& tunFilesDir) {
      return std::make_unique<DesktopCoreVpnApi>(
          std::make_shared<LinuxCoreProcess>(options),
          DesktopCoreVpnSettings{tunFilesDir, core, std::chrono::milliseconds(300)});
    };
    // The runtime check finds the core and a TUN device even on a machine without one.
    made.linuxCorePath = core;
    made.linuxTunDevicePath = dir_.file(QStringLiteral("tun"));
    QFile(made.linuxTunDevicePath).open(QIODevice::WriteOnly);
    made.hasNetworkCapabilities = [](const QString&) { return true; };
    return made;
  }

  // Builds the services and the window and waits until the window shows the connect branch
  // with its services started.
  void openWindow() {
    AppServicesOptions options;
    options.platform = windowParts();
    options.locations = locations();
    options.preferencesFile = dir_.file(QStringLiteral("preferences.json"));
    options.messenger = &messenger_;
    services_ = std::make_unique<AppServices>(std::move(options));
    window_ = std::make_unique<QWidget>();
    window_->resize(1100, 760);
    appWindow_ = std::make_unique<AppWindow>(*services_, *window_, branding_);
    appWindow_->open();
    ASSERT_TRUE(waitUntil(
        [this] {
          auto* shell = qobject_cast<AdaptiveMainShell*>(router().shell());
          return shell != nullptr && shell->phase() == AdaptiveMainShell::Phase::running &&
                 router().location().startsWith(QStringLiteral("/connect")) && router().currentPage() != nullptr;
        },
        std::chrono::seconds(60)))
        << "the window did not reach the connect page; at " << router().location().toStdString();
    window_->show();
    settle();
  }

  // Takes the window and the services down as the program does at its end.
  void closeWindow() {
    if (!appWindow_) return;
    appWindow_.reset();
    window_.reset();
    // Status checks still reading the process list finish while the native side exists.
    for (int round = 0; round < 3; ++round) {
      workerPool(PoolKind::shortJobs).waitForDone(5000);
      workerPool(PoolKind::blockingJobs).waitForDone(5000);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    services_.reset();
    settle();
  }

  void reopenWindow() {
    closeWindow();
    openWindow();
  }

  AppServices& services() { return *services_; }
  GoRouteApp& root() { return appWindow_->root(); }
  AppRouter& router() { return root().router(); }
  QWidget& window() { return *window_; }

  // Goes to a location as a link would, and waits until its page is shown.
  void go(const QString& location, RouteExtra extra = {}) {
    router().go(location, std::move(extra));
    EXPECT_TRUE(waitUntil([&] { return router().location() == location && router().currentPage() != nullptr; }))
        << "not at " << location.toStdString() << " but at " << router().location().toStdString();
    settle();
  }

  // The visible widget of the window with this object name or, else, this accessible name (the
  // first in creation order), or null.
  template <typename Widget = QWidget>
  Widget* named(const QString& name) {
    const QList<Widget*> widgets = window_->findChildren<Widget*>();
    for (Widget* widget : widgets) {
      if (widget->objectName() == name && widget->isVisible()) return widget;
    }
    for (Widget* widget : widgets) {
      if (widget->accessibleName() == name && widget->isVisible()) return widget;
    }
    return nullptr;
  }

  // Waits until a visible widget with this name exists; fails the test if none comes.
  template <typename Widget = QWidget>
  Widget* waitForNamed(const QString& accessibleName) {
    Widget* found = nullptr;
    const bool came = waitUntil([&] { return (found = named<Widget>(accessibleName)) != nullptr; });
    EXPECT_TRUE(came) << "no visible widget named " << accessibleName.toStdString();
    return found;
  }

  // A click and typing as a user does them: through the mouse and the keyboard events.
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
  }
  void type(QLineEdit* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, text);
    settle();
  }

  LinuxCoreProcessOptions coreOptions_;
  QString corePath_;

 private:
  class NoBranding : public BrandStateSource {
   public:
    BrandState brandState() const override { return {}; }
  };

  NoBranding branding_;
  std::unique_ptr<AppServices> services_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<AppWindow> appWindow_;
};

}  // namespace tovik::test
