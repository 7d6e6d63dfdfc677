#pragma once

// The application's window with Qt's accessibility layer on from before it opens (a screen
// reader already running), and every routed page as a location with the extra a screen would
// open it with.

#include <QAccessible>
#include <QTemporaryFile>
#include <functional>
#include <memory>

#include "pages/main/route_match.h"
#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/shared/dialog_route.h"
#include "pages/shared/share/share_page_params.h"
#include "support/accessibility_reader.h"
#include "support/app_window_fixture.h"
#include "support/stored_servers.h"

namespace tovik::test {

class AccessibilityWindowFixture : public AppWindowFixture {
 protected:
  void SetUp() override {
    reader_ = std::make_unique<AccessibilityReader>();
    AppWindowFixture::SetUp();
    ASSERT_TRUE(log_.open());
    log_.write("core started\n");
    log_.flush();
  }
  void TearDown() override {
    AppWindowFixture::TearDown();
    reader_.reset();
  }

  // The whole window, as a screen reader walking it reads it.
  void readWindow() { AccessibilityReader::read(QAccessible::queryAccessibleInterface(&window()), 64); }

  // The first branch under which the destination is a page of its own.
  static std::optional<QString> locationOf(AppPageDestination destination) {
    for (const AppPrimaryDestination branch : allPrimaryDestinations()) {
      const QString path = primaryRootPath(branch) + QLatin1Char('/') + pageDestinationSegment(destination);
      if (matchLocation(path).kind == RouteMatch::Kind::branchChild) return path;
    }
    return std::nullopt;
  }

  // The extra a screen would open the page with, where the test can make one; the others open
  // without one and show the unavailable page.
  RouteExtra extraFor(AppPageDestination destination, std::int64_t server) {
    switch (destination) {
      case AppPageDestination::serverEditor: return ServerEditorParams{server};
      case AppPageDestination::share: return SharePageParams{ShareType::config, server};
      case AppPageDestination::configFileViewer:
        return ConfigFileViewerParams{QStringLiteral("config.json"), QStringLiteral("{\"log\": {}}")};
      case AppPageDestination::logFile: return LogFileViewerParams{QStringLiteral("core.log"), log_.fileName()};
      case AppPageDestination::serverFinalExitPicker: return ServerExitPickerParams{std::nullopt, {server}};
      default: return {};
    }
  }

  // Opens `location` as a link does; a dialog's route opens its dialog over the current page.
  void open(const QString& location, RouteExtra extra) {
    const std::optional<AppPageDestination> destination = matchLocation(location).destination;
    if (destination && AppRouteList::isDialog(*destination)) {
      const qsizetype before = DialogRoute::stackOf(&window()).size();
      router().go(location, std::move(extra));
      EXPECT_TRUE(waitUntil([&] { return DialogRoute::stackOf(&window()).size() > before; }))
          << "no dialog for " << location.toStdString();
      settle();
      return;
    }
    go(location, std::move(extra));
  }

  // Closes the dialogs open over the window, as their Close does.
  void closeDialogs() {
    while (!DialogRoute::stackOf(&window()).isEmpty()) {
      DialogRoute::stackOf(&window()).back()->pop();
      settle();
    }
  }

  // Opens every routed page in turn over its branch's root with `server` as the server the
  // extras name, calling `shown` with the location once it shows.
  void forEachPage(std::int64_t server, const std::function<void(const QString& location)>& shown) {
    for (const AppRouteEntry& entry : AppRouteList::instance().entries()) {
      const std::optional<QString> at = locationOf(entry.destination);
      if (!at) continue;
      SCOPED_TRACE(at->toStdString());
      go(primaryRootPath(primaryDestinationFromPath(*at)));
      open(*at, extraFor(entry.destination, server));
      shown(*at);
      closeDialogs();
    }
  }

  std::unique_ptr<AccessibilityReader> reader_;
  QTemporaryFile log_;
};

}  // namespace tovik::test
