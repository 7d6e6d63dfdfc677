#pragma once

// The process-wide list of routed pages: for every destination, the extra value it takes and
// the builder of its page. Screens install their builders here; a destination whose screen has
// not been installed shows a plain page naming it.

#include <QString>
#include <QWidget>
#include <any>
#include <functional>
#include <optional>
#include <typeinfo>
#include <vector>

#include "pages/main/app_page_destination.h"

namespace tovik {

enum class RouteExtraUse { none, required, optional };

struct RouteExtraSpec {
  RouteExtraUse use = RouteExtraUse::none;
  const std::type_info* type = nullptr;  // set for required and optional

  // Whether `extra` lets the page be built: none ignores the extra; required wants a value of
  // the type; optional takes no value or a value of the type.
  bool accepts(const std::any& extra) const;
};

// What a page builder receives: the location's path, its extra and its page key.
struct RouteState {
  QString path;
  std::any extra;
  QString pageKey;
};

using PageBuilder = std::function<QWidget*(const RouteState& state)>;

struct AppRouteEntry {
  AppPageDestination destination;
  RouteExtraSpec extra;
};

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

  void setBuilder(AppPageDestination destination, PageBuilder builder);
  // The page for a location whose extra was accepted.
  QWidget* build(AppPageDestination destination, const RouteState& state) const;

 private:
  AppRouteList();
  std::vector<AppRouteEntry> entries_;
  std::vector<PageBuilder> builders_;
};

}  // namespace tovik
