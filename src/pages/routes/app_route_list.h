#pragma once

// The process-wide list of routed pages: for every destination, the extra it takes and the
// builder of its page. Each screen registers its own routes from its folder
// (`registerSharePageRoutes(list, database)`), with the services its pages need; src/main calls
// every registration once. A destination whose screen is not registered shows a plain page
// naming it, and still checks the extra type declared for it (declared_route_extras.h).

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "pages/routes/app_page_destination.h"
#include "pages/shared/page_ui.h"
#include "pages/shared/route_extra.h"

namespace tovik {

// What a page builder receives: the location's path, its extra, its page key and the widget that
// will show the page (a branch's navigator, the router's view, a dialog route; none outside a
// router). The builder makes its page as that widget's child: a page built on its own and moved
// into its holder afterwards is styled a second time, with every widget in it.
struct RouteState {
  QString path;
  RouteExtra extra;
  QString pageKey;
  QWidget* parent = nullptr;
};

using PageBuilder = std::function<QWidget*(const RouteState& state)>;

struct AppRouteEntry {
  AppPageDestination destination;
  RouteExtraSpec extra;
};

// The route of a destination as a screen pushes it: its segment, its extra and result types.
template <typename Extra, typename Result = std::monostate>
PageRoute<Extra, Result> pageRoute(AppPageDestination destination) {
  return PageRoute<Extra, Result>{pageDestinationSegment(destination)};
}

class AppRouteList {
 public:
  static AppRouteList& instance();

  // The 49 routed destinations in their order (appIcon has no route).
  const std::vector<AppRouteEntry>& entries() const { return entries_; }
  const AppRouteEntry& entry(AppPageDestination destination) const;
  // Whether the destination is a child route of every branch on this platform.
  static bool isScopedChild(AppPageDestination destination);
  // Opens as a dialog over the current page instead of a page in the branch.
  static bool isDialog(AppPageDestination destination);

  // A page whose route takes no extra, or keeps the extra declared for it; the builder makes
  // its page in the state's parent. An empty builder brings the placeholder back.
  void setBuilder(AppPageDestination destination, PageBuilder builder);

  // A page whose route requires an Extra: `build(const Extra&, QWidget* parent)` gets the
  // location's value and the widget that will show the page (RouteState::parent), which it makes
  // its page in.
  template <typename Extra, typename Build>
  requires std::is_invocable_r_v<QWidget*, Build&, const Extra&, QWidget*>
  void registerRequired(AppPageDestination destination, Build build) {
    setRoute(destination, RouteExtraSpec::required<Extra>(),
             [build = std::move(build)](const RouteState& state) mutable -> QWidget* {
               return build(*state.extra.get<Extra>(), state.parent);
             });
  }

  // A page whose route takes an Extra or none: `build(std::optional<Extra>, QWidget* parent)`.
  template <typename Extra, typename Build>
  requires std::is_invocable_r_v<QWidget*, Build&, std::optional<Extra>, QWidget*> void registerOptional(
      AppPageDestination destination, Build build) {
    setRoute(destination, RouteExtraSpec::optional<Extra>(),
             [build = std::move(build)](const RouteState& state) mutable -> QWidget* {
               const Extra* extra = state.extra.get<Extra>();
               return build(extra ? std::optional<Extra>(*extra) : std::nullopt, state.parent);
             });
  }

  // The page of a location whose extra was accepted; null when no screen is registered.
  QWidget* build(AppPageDestination destination, const RouteState& state) const;

  // The pages that fill the window outside the branches ("/splash", "/setup" and the setup's
  // own pages), registered by their screens as the routed pages are. The shell knows these paths
  // and nothing of the pages behind them.
  void setTopBuilder(const QString& path, PageBuilder builder);
  template <typename Extra, typename Build>
  requires std::is_invocable_r_v<QWidget*, Build&, const Extra&, QWidget*>
  void registerTopRequired(const QString& path, Build build) {
    setTop(path, RouteExtraSpec::required<Extra>(), [build = std::move(build)](const RouteState& state) mutable {
      return static_cast<QWidget*>(build(*state.extra.get<Extra>(), state.parent));
    });
  }
  // Whether a top location's extra is the one its screen takes (any extra for a path whose
  // screen takes none or is not registered).
  bool topAccepts(const QString& path, const RouteExtra& extra) const;
  // The page of a top location whose extra was accepted; null when no screen is registered.
  QWidget* buildTop(const QString& path, const RouteState& state) const;

 private:
  struct TopRoute {
    RouteExtraSpec extra;
    PageBuilder builder;
  };

  AppRouteList();
  void setRoute(AppPageDestination destination, RouteExtraSpec spec, PageBuilder builder);
  void setTop(const QString& path, RouteExtraSpec spec, PageBuilder builder);

  std::vector<AppRouteEntry> entries_;
  std::vector<PageBuilder> builders_;
  std::map<QString, TopRoute> tops_;
};

}  // namespace tovik
