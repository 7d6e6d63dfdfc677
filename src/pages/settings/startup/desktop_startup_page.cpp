/*
 * Shows the start-up switches from two state sources: the hosted settings controller holds connect
 * after launch, and a desktop controller owned by the page holds launch at login and start hidden.
 * A switch starts a task on its controller, and the changed state comes back through render, which
 * writes it into the existing rows. The widgets must exist before render runs, so the constructor
 * builds them before it hands over the settings controller. A language change builds them again
 * and then renders.
 */
#include "pages/settings/startup/desktop_startup_page.h"
#include "pages/shared/retire_widget.h"
#include "pages/theme/style_roles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "pages/settings/settings_rules.h"
#include "pages/settings/settings_widgets.h"
#include "pages/shared/widgets/form_switch_row.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/widget_page_ui.h"

namespace tovik {

DesktopStartupPage::DesktopStartupPage(SettingsController::Services settings,
                                       DesktopSettingsController::Services desktop, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("desktop-startup-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto holder = std::make_unique<SettingsController>(std::move(settings), ui());
  desktopUi_ = std::make_unique<WidgetPageUi>(this);
  desktop_ = std::make_unique<DesktopSettingsController>(desktop, *desktopUi_);
  // The second controller is not the hosted one, so its state changes have to be connected to
  // render by hand.
  connect(desktop_.get(), &PageCubitBase::stateChanged, this, [this] { render(); });
  onLanguageChange(this, [this] {
    build();
    render();
  });
  build();
  // render returns early while this is false, because there is no hosted controller to read yet.
  // It is set before host so that a render during that call is not skipped.
  hosted_ = true;
  host(std::move(holder));
}

DesktopStartupPage::~DesktopStartupPage() {
  // Disconnected first, so that a state change during the release cannot call render on a page
  // that is being destroyed. The controller is then handed over together with the page UI it
  // refers to.
  QObject::disconnect(desktop_.get(), nullptr, this, nullptr);
  releasePageHolder(std::move(desktop_), std::move(desktopUi_));
}

void DesktopStartupPage::build() {
  const AppLocalizations& t = ui().texts();
  auto* column = static_cast<QVBoxLayout*>(layout());
  // Clears the previous set of widgets. The row pointers still lead to that old set until they are
  // assigned again below, so nothing may render in between.
  retireLayoutItems(column);
  column->addWidget(new PageAppBar(t.desktopSettingsPageSectionStartup()));
  auto* body = new QWidget(this);
  auto* outer = new QVBoxLayout(body);
  // Worked out once per build from the window's width: 720 gives 14 at the sides, 721 gives 28.
  outer->setContentsMargins(settingsContentPadding(window() ? window()->width() : width()));
  auto* section = new SettingsSection(KitGlyph::shield, t.desktopSettingsPageSectionStartup(), body);
  section->setMaximumWidth(720);
  connectAfterLaunch_ = new FormSwitchRow(
      {QStringLiteral("startup-connect-after-launch-row"), QStringLiteral("startup-connect-after-launch")},
      t.prototypeConnectAfterAppLaunch(), t.prototypeConnectAfterAppLaunchHint(),
      [this](bool on) { launch(QStringLiteral("Set connect after launch"), holder().setConnectOnLaunch(on)); });
  // The first row asks for no divider.
  section->addRow(connectAfterLaunch_, false);
  launchAtLogin_ = new FormSwitchRow(
      {QStringLiteral("startup-launch-at-login-row"), QStringLiteral("startup-launch-at-login")},
      t.settingsPageLaunchAtLogin(), t.prototypeLaunchAtLoginHint(),
      [this](bool on) { launch(QStringLiteral("Set launch at login"), desktop_->updateLaunchAtLogin(on)); });
  section->addRow(launchAtLogin_);
  // Cancelling is the same call as switching launch at login off, so a pending request needs no
  // path of its own.
  approval_ = new LaunchApprovalNotice(
      QStringLiteral("startup"), t.settingsPageLaunchAtLoginApprovalDescription(),
      [this] { launch(QStringLiteral("Cancel launch at login"), desktop_->updateLaunchAtLogin(false)); },
      [this] { launch(QStringLiteral("Open system settings"), desktop_->openSystemSettings()); });
  section->addRow(approval_);
  startHidden_ = new FormSwitchRow({QStringLiteral("startup-start-hidden-row"), QStringLiteral("startup-start-hidden")},
                                   t.settingsPageStartHidden(), t.prototypeStartHiddenHint(), [this](bool on) {
                                     launch(QStringLiteral("Set start hidden"), desktop_->updateStartHidden(on));
                                   });
  section->addRow(startHidden_);
  outer->addWidget(section);
  outer->addStretch(1);
  column->addWidget(body, 1);
}

void DesktopStartupPage::render() {
  // Also covers the time after the destructor has moved desktop_ away.
  if (!hosted_ || !desktop_) return;
  const AppLocalizations& t = ui().texts();
  const SettingsPageState& s = holder().state();
  const DesktopSettingsPageState& d = desktop_->state();
  connectAfterLaunch_->showValue(s.connectOnLaunch, !s.loading && !s.saving);
  // Only the enabled state counts as on. While approval is pending the switch shows off, and the
  // notice below explains why.
  launchAtLogin_->showValue(d.launchAtLogin.state == LaunchAtLoginState::enabled, launchAtLoginSwitchEnabled(d));
  launchAtLogin_->setHint(d.launchAtLogin.state == LaunchAtLoginState::unavailable
                              ? t.settingsPageLaunchAtLoginUnavailable()
                              : t.prototypeLaunchAtLoginHint());
  // Hiding the notice also hides the divider that addRow tied to it.
  approval_->setVisible(d.launchAtLogin.state == LaunchAtLoginState::requiresApproval);
  approval_->setState(d.changingLaunchAtLogin, d.openingSystemSettings);
  startHidden_->showValue(d.startHidden, !d.loading && !d.changingBehavior);
}

}  // namespace tovik
