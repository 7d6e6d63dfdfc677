/*
 * Joins the setup controller, its view and the router. Actions go from the view to the controller,
 * and render() carries the controller's state back to the view. The controller opens further pages
 * through the push function made here, which awaits the router and returns the value the page was
 * closed with. Reaching the complete step leaves for "/connect".
 */
#include "pages/launch/setup/setup_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "core/preferences/preferences_key.h"
#include "pages/launch/setup/setup_view.h"
#include "pages/main/app_language.h"
#include "pages/main/app_router.h"
#include "pages/main/placeholder_page.h"
#include "pages/shared/chrome/page_chrome.h"

namespace tovik {

namespace {

// A function-local static is built on first use, whatever the order of static initialisation.
SetupPage::ServiceFactory& factory() {
  static SetupPage::ServiceFactory f;
  return f;
}

}  // namespace

void SetupPage::setServiceFactory(ServiceFactory f) { factory() = std::move(f); }

SetupPage::SetupPage(PreferencesKey& preferences, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("setup-page"));
  // Takes the keys (Escape) when given the focus, but Tab passes it by: it does not act itself.
  setFocusPolicy(Qt::ClickFocus);
  std::shared_ptr<SetupService> service = factory() ? factory()() : std::make_shared<SetupService>(preferences);
  QPointer<SetupPage> self(this);
  // The controller keeps this function, so it holds the page through a QPointer; without a page or
  // a router it answers as if closed with no value.
  SetupController::Push push = [self](QString path, RouteExtra extra) -> QCoro::Task<std::optional<QVariant>> {
    AppRouter* router = self ? AppRouter::of(self) : nullptr;
    if (!router) co_return std::nullopt;
    // The satellites lie over the setup page, which keeps its state while they are open.
    QWidget* page = nullptr;
    if (path == QLatin1String("/setup/privacy")) {
      page = makeSetupPrivacyPage();
    } else if (path == QLatin1String("/setup/interface") && extra.holds<SetupInterfaceParams>()) {
      page = makeSetupInterfacePage(*extra.get<SetupInterfaceParams>());
    } else {
      // Any path not matched above opens the region picker; the controller comes here with
      // "/setup/region".
      page = buildRoutedPage(AppPageDestination::directRegions, RouteState{path, extra, path});
    }
    std::optional<QVariant> result = co_await router->pushRootPage(page);
    co_return result;
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Looks the controller up when an action arrives, since host() supplies it only below.
  view_ = new SetupView([this](SetupAction action) { holder().handleAction(action); });
  layout->addWidget(view_);
  host(std::make_unique<SetupController>(std::move(service), std::move(push)));
}

void SetupPage::render() {
  const SetupPageState& state = holder().state();
  std::optional<QString> failure;
  if (state.failure) failure = SetupController::failureText(AppLanguage::instance().l10n(), *state.failure);
  view_->render(state, holder().requiresInterface(), failure);
  // Later states with the same step stop here, so the move to "/connect" happens once, on the
  // change to complete.
  if (state.step == lastStep_) return;
  lastStep_ = state.step;
  if (state.step == SetupStep::complete) {
    if (AppRouter* router = AppRouter::of(this)) router->go(QStringLiteral("/connect"));
  }
}

void SetupPage::keyPressEvent(QKeyEvent* event) {
  // Accepted without acting, so the key does not travel on to a parent widget.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SetupPage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void SetupPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Keys reach the page at once, so that the back keys stop here.
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

}  // namespace tovik
