/*
 * Resolves navigation against the router found from a widget: a push extends the current branch's
 * root path, while a go names the branch outright.
 */
#include "pages/main/app_navigation.h"

#include "pages/main/app_router.h"

namespace tovik {

AppPrimaryDestination AppNavigation::currentPrimaryDestination(const QWidget* context) {
  AppRouter* router = AppRouter::of(context);
  return primaryDestinationFromPath(router ? router->location() : QString());
}

QString AppNavigation::scopedPath(const QWidget* context, AppPageDestination destination) {
  return primaryRootPath(currentPrimaryDestination(context)) + QLatin1Char('/') + pageDestinationSegment(destination);
}

QCoro::Task<std::optional<QVariant>> AppNavigation::pushScoped(const QWidget* context, AppPageDestination destination,
                                                               RouteExtra extra) {
  AppRouter* router = AppRouter::of(context);
  // Without a router nothing is pushed and the caller gets an empty answer.
  if (!router) co_return std::nullopt;
  const QString path = scopedPath(context, destination);
  // context is not touched after this await, so its widget may go while the page is open.
  const std::optional<QVariant> answer = co_await router->push(path, std::move(extra));
  co_return answer;
}

void AppNavigation::goPrimaryRoot(const QWidget* context, AppPrimaryDestination primary) {
  if (AppRouter* router = AppRouter::of(context)) router->go(primaryRootPath(primary));
}

}  // namespace tovik
