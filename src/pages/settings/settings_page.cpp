/*
 * Builds the settings page and keeps it in step with four sources: the hosted settings controller,
 * a second controller for desktop start-up, the event bus and the backup service. build() makes
 * the widgets and wires their input to the controllers or the bus, and render() writes the current
 * states back into them. Input does not count as the truth: a switch or theme shows what its
 * source holds. A change of language replaces the whole body, while a resize just rearranges it
 * through relayout().
 */
#include "pages/settings/settings_page.h"
#include "pages/shared/retire_widget.h"
#include "pages/theme/style_roles.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>

#include "pages/settings/settings_rules.h"
#include "pages/settings/settings_widgets.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/shared/widgets/form_field.h"
#include "pages/shared/widgets/form_switch_row.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/widget_page_ui.h"
#include "service/settings/backup/backup_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/event_bus/connect_button_scale.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

constexpr int kColumnGap = 56;
constexpr int kSectionGap = 24;
constexpr int kMaxContentWidth = 1120;

// The three theme choices, side by side while three of the widest fit, else one under another.
class ThemeOptions : public QWidget {
 public:
  ThemeOptions(QList<ThemeChoiceButton*> choices, std::function<double()> windowWidth, QWidget* parent)
      : QWidget(parent), choices_(std::move(choices)), windowWidth_(std::move(windowWidth)) {
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(14, 12, 14, 12);
    layout_->setSpacing(8);
    for (ThemeChoiceButton* choice : choices_) layout_->addWidget(choice, 1);
  }

  // Applies the metrics for the window's width first and measures the labels afterwards, then
  // picks the direction. The widest label decides for all three, because side by side they share
  // the row equally.
  void arrange() {
    const double window = windowWidth_();
    const ThemeOptionMetrics m = themeOptionMetrics(window);
    int widest = 0;
    for (ThemeChoiceButton* choice : choices_) {
      choice->setMetrics(m.iconSize, m.iconGap, m.horizontalPadding);
      widest = std::max(widest, choice->labelWidth());
    }
    // The room left for the three buttons together, without the side margins and the two gaps: a
    // width of 400 gives 400 - 28 - 16 = 356.
    const double available =
        width() - layout_->contentsMargins().left() - layout_->contentsMargins().right() - layout_->spacing() * 2;
    const bool sideBySide = themeOptionsSideBySide(available, widest, window);
    layout_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The box's own width can change without a resize of the page, for example when the columns
    // switch, so the direction is worked out here as well.
    arrange();
  }

 private:
  QList<ThemeChoiceButton*> choices_;
  std::function<double()> windowWidth_;
  QBoxLayout* layout_ = nullptr;
};

}  // namespace

SettingsPage::SettingsPage(SettingsPageServices services, QWidget* parent)
    : PageHost(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("settings-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  appBar_ = new PageAppBar(ui().texts().prototypeSettings());
  column->addWidget(appBar_);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("settings-scroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  column->addWidget(scroll_, 1);

  auto holder = std::make_unique<SettingsController>(
      SettingsController::Services{services_.preferences, services_.bus, services_.cleanup, services_.startup,
                                   services_.appVersion, services_.xrayVersion},
      ui());
  // The desktop controller is a second holder beside the hosted one, so the page gives it its own
  // PageUi. That object is made first because the controller takes a reference to it.
  desktopUi_ = std::make_unique<WidgetPageUi>(this);
  desktop_ = std::make_unique<DesktopSettingsController>(
      DesktopSettingsController::Services{services_.startup, services_.preferences}, *desktopUi_);
  connect(desktop_.get(), &PageCubitBase::stateChanged, this, [this] { render(); });
  connect(&services_.bus, &AppEventBus::stateChanged, this, [this] { render(); });
  connect(&services_.backup, &BackupService::stateChanged, this, [this] { render(); });
  // A new language relabels the page: its widgets are made again with the new texts.
  onLanguageChange(this, [this] {
    build();
    render();
  });
  // The widgets have to exist before the holder is hosted, since render() writes to them without
  // checking each one. Signals that arrive earlier are stopped by the hosted_ guard.
  build();
  hosted_ = true;
  host(std::move(holder));
}

// The desktop controller is cut off from the page first, so that a state change during its release
// cannot call render() on a page being destroyed. It is then handed over together with the PageUi
// it refers to.
SettingsPage::~SettingsPage() {
  QObject::disconnect(desktop_.get(), nullptr, this, nullptr);
  releasePageHolder(std::move(desktop_), std::move(desktopUi_));
}

// The controller also returns normally when the user cancels or a clearing already runs; the
// start-up choices are then read again too, which just shows the stored values.
QCoro::Task<void> SettingsPage::clearAllData() {
  co_await holder().clearData(false);
  // Clearing everything turns launch at login off and forgets start hidden: the switches show
  // what is stored now.
  if (desktop_) co_await desktop_->readSettings();
}

// The layout rules go by the width of the whole window, not of the page. A page without a parent
// is its own window and gives its own width.
double SettingsPage::windowWidth() const {
  const QWidget* top = window();
  return top && top != this ? top->width() : width();
}

// Makes a complete new body and swaps it in at the end, so each widget pointer set here refers to
// the new one. It leaves most values empty; render() has to follow to fill them in.
void SettingsPage::build() {
  const AppLocalizations& t = ui().texts();
  appBar_->setTitle(t.prototypeSettings());
  // Remembered so that a change of language does not throw the user back to the top; on the first
  // build there is no body yet and the position is 0.
  const int scrolled = body_ ? scroll_->verticalScrollBar()->value() : 0;

  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("settings-body"));
  auto* outer = new QVBoxLayout(body_);
  auto* limit = new QWidget(body_);
  limit->setMaximumWidth(kMaxContentWidth);
  // The content takes the whole width up to its limit, and beyond that the two zero stretches
  // share the rest. With 1320 to fill, about 200 are left over for the two sides.
  auto* centred = new QHBoxLayout;
  centred->addStretch(0);
  centred->addWidget(limit, 1);
  centred->addStretch(0);
  outer->addLayout(centred);
  outer->addStretch(1);
  auto* content = new QVBoxLayout(limit);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(16);
  failure_ = makeFailureText(limit);
  content->addWidget(failure_);
  // Starts as one column; relayout() switches the direction, and the two inner columns stay the
  // same objects.
  columns_ = new QBoxLayout(QBoxLayout::TopToBottom);
  content->addLayout(columns_);
  auto* left = new QVBoxLayout;
  left->setSpacing(kSectionGap);
  auto* right = new QVBoxLayout;
  right->setSpacing(kSectionGap);
  columns_->addLayout(left, 1);
  columns_->addLayout(right, 1);

  // Appearance.
  auto* appearance = new SettingsSection(KitGlyph::appearance, t.prototypeAppearance(), limit);
  // The list still holds the buttons of the previous body, which must not be reached by render()
  // any more.
  themes_.clear();
  const std::pair<ThemeChoiceButton::Icon, QString> choices[] = {{ThemeChoiceButton::Icon::system, t.prototypeSystem()},
                                                                 {ThemeChoiceButton::Icon::light, t.themePageLight()},
                                                                 {ThemeChoiceButton::Icon::dark, t.themePageDark()}};
  // Runs parallel to the choices above, and render() repeats the same order to find the checked
  // button. A new theme has to go into the same place in all three lists.
  const ThemeCode codes[] = {ThemeCode::system, ThemeCode::light, ThemeCode::dark};
  for (int i = 0; i < 3; ++i) {
    auto* choice = new ThemeChoiceButton(QStringLiteral("settings-theme-") + themeCodeText(codes[i]), choices[i].first,
                                         choices[i].second);
    // Copied into the handler, because the array ends with this function while the button lives
    // on.
    const ThemeCode code = codes[i];
    connect(choice, &QAbstractButton::clicked, this, [this, code] {
      render();  // the check follows the bus, not the press
      launch(QStringLiteral("Set theme"), holder().setTheme(code));
    });
    themes_ << choice;
  }
  // The width is passed as a function, not a number, because the box asks again at each
  // arrangement.
  auto* themeBox = new ThemeOptions(
      themes_, [this] { return windowWidth(); }, limit);
  themeBox_ = themeBox;
  appearance->addRow(themeBox_, false);

  auto* sizeTile = new QWidget(limit);
  auto* sizeColumn = new QVBoxLayout(sizeTile);
  sizeColumn->setContentsMargins(14, 10, 14, 12);
  auto* sizeHeader = new QHBoxLayout;
  QLabel* sizeTitle =
      settingsText(t.prototypeConnectButtonSize(), TextToken::settingsRow, ColorRole::foreground, sizeTile);
  sizeTitle->setWordWrap(true);
  sizeHeader->addWidget(sizeTitle, 1);
  scaleValue_ = settingsText(QString(), TextToken::desktopSettingsVersion, ColorRole::mutedForeground, sizeTile);
  scaleValue_->setObjectName(QStringLiteral("settings-connect-button-size-value"));
  sizeHeader->addWidget(scaleValue_);
  sizeColumn->addLayout(sizeHeader);
  scale_ = new QSlider(Qt::Horizontal, sizeTile);
  scale_->setObjectName(QStringLiteral("settings-connect-button-size"));
  scale_->setAccessibleName(t.prototypeConnectButtonSize());
  scale_->setRange(ConnectButtonScale::kMin, ConnectButtonScale::kMax);
  scale_->setSingleStep(ConnectButtonScale::kStep);
  scale_->setPageStep(ConnectButtonScale::kStep);
  scale_->setTickInterval(ConnectButtonScale::kStep);
  scale_->setTickPosition(QSlider::TicksBelow);
  setFillFromReadingStart(scale_);
  // Runs for dragging, keys and clicks on the groove alike. The label is updated first, so it
  // follows the handle even when nothing has to be sent.
  connect(scale_, &QSlider::valueChanged, this, [this](int position) {
    const int shown = connectButtonSliderValue(position);
    setKitText(scaleValue_, QString::number(shown) + QLatin1Char('%'));
    // Several handle positions may stand for the value already in force, and those need no write.
    if (shown == services_.bus.state().connectButtonScale) return;
    // The connect button follows while the slider moves.
    launch(QStringLiteral("Set connect button size"), services_.bus.setConnectButtonScale(position));
  });
  // During a drag the handle moves freely, and on release it jumps to the value that the label
  // shows. The signals are blocked because this correction is not new input and must not start
  // another write.
  connect(scale_, &QSlider::sliderReleased, this, [this] {
    const QSignalBlocker quiet(scale_);
    scale_->setValue(connectButtonSliderValue(scale_->value()));
  });
  sizeColumn->addWidget(scale_);
  appearance->addRow(sizeTile);

  compact_ = new FormSwitchRow(
      {QStringLiteral("settings-compact-home-layout-row"), QStringLiteral("settings-compact-home-layout")},
      t.compactHomeLayout(), std::nullopt,
      [this](bool on) { launch(QStringLiteral("Set compact home layout"), services_.bus.setCompactHomeLayout(on)); });
  appearance->addRow(compact_);
  left->addWidget(appearance);

  // Language.
  auto* languageSection = new SettingsSection(KitGlyph::globe, t.prototypeLanguage(), limit);
  // Has no title yet: render() puts the name of the current language there.
  language_ = new SettingsLinkRow(QStringLiteral("settings-language"), QString(), true);
  connect(language_, &QAbstractButton::clicked, this,
          [this] { launch(QStringLiteral("Open language"), holder().openSetting(AppPageDestination::language)); });
  languageSection->addRow(language_);
  left->addWidget(languageSection);

  // Startup.
  auto* startupSection = new SettingsSection(KitGlyph::shield, t.desktopSettingsPageSectionStartup(), limit);
  connectAfterLaunch_ = new FormSwitchRow(
      {QStringLiteral("settings-connect-after-launch-row"), QStringLiteral("settings-connect-after-launch")},
      t.prototypeConnectAfterAppLaunch(), std::nullopt,
      [this](bool on) { launch(QStringLiteral("Set connect after launch"), holder().setConnectOnLaunch(on)); });
  startupSection->addRow(connectAfterLaunch_, false);
  // This switch and the next one go to the desktop controller, unlike connect after launch, which
  // belongs to the hosted one.
  launchAtLogin_ = new FormSwitchRow(
      {QStringLiteral("settings-launch-at-login-row"), QStringLiteral("settings-launch-at-login")},
      t.settingsPageLaunchAtLogin(), std::nullopt,
      [this](bool on) { launch(QStringLiteral("Set launch at login"), desktop_->updateLaunchAtLogin(on)); });
  startupSection->addRow(launchAtLogin_, false);
  startHidden_ = new FormSwitchRow(
      {QStringLiteral("settings-start-hidden-row"), QStringLiteral("settings-start-hidden")},
      t.settingsPageStartHidden(), std::nullopt,
      [this](bool on) { launch(QStringLiteral("Set start hidden"), desktop_->updateStartHidden(on)); });
  startupSection->addRow(startHidden_);
  // Cancelling a request that waits for approval is the same as switching launch at login off.
  // render() decides when the notice is visible.
  approval_ = new LaunchApprovalNotice(
      QStringLiteral("settings"), std::nullopt,
      [this] { launch(QStringLiteral("Cancel launch at login"), desktop_->updateLaunchAtLogin(false)); },
      [this] { launch(QStringLiteral("Open system settings"), desktop_->openSystemSettings()); });
  startupSection->addRow(approval_);
  left->addWidget(startupSection);
  left->addStretch(1);

  // Data.
  auto* data = new SettingsSection(KitGlyph::folder, t.prototypeData(), limit);
  backup_ = new SettingsLinkRow(QStringLiteral("settings-backup"), t.backupTitle(), true);
  connect(backup_, &QAbstractButton::clicked, this,
          [this] { launch(QStringLiteral("Open backup"), holder().openSetting(AppPageDestination::backup)); });
  data->addRow(backup_, false);
  clearResources_ =
      new SettingsLinkRow(QStringLiteral("settings-clear-connection-resources"), t.clearConnectionResources(), false);
  connect(clearResources_, &QAbstractButton::clicked, this,
          [this] { launch(QStringLiteral("Clear connection resources"), holder().clearData(true)); });
  data->addRow(clearResources_);
  clearAll_ = new SettingsLinkRow(QStringLiteral("settings-clear-all-data"), t.clearAllAppData(), false, true);
  // Goes through the page's own clearAllData() and not straight to the controller, as the desktop
  // switches have to be read again afterwards.
  connect(clearAll_, &QAbstractButton::clicked, this,
          [this] { launch(QStringLiteral("Clear all app data"), clearAllData()); });
  data->addRow(clearAll_);
  right->addWidget(data);

  // About.
  auto* about = new SettingsSection(KitGlyph::info, t.prototypeAbout(), limit);
  appVersion_ = newFormValueRow(QStringLiteral("settings-app-version"), t.prototypeAppVersion(), true);
  setTextStyle(appVersion_->valueLabel(), TextToken::desktopSettingsVersion);
  about->addRow(appVersion_, false);
  xrayVersion_ = newFormValueRow(QStringLiteral("settings-xray-version"), QStringLiteral("Xray-core"), true);
  setTextStyle(xrayVersion_->valueLabel(), TextToken::desktopSettingsVersion);
  about->addRow(xrayVersion_);
  right->addWidget(about);
  right->addStretch(1);

  // The old body is taken out first, because setWidget() would delete a widget that the scroll
  // area still holds.
  retireWidget(scroll_->takeWidget());
  scroll_->setWidget(body_);
  // Needs the columns and the theme box made above, and gives the new body its padding and
  // direction without waiting for a resize.
  relayout();
  scroll_->verticalScrollBar()->setValue(scrolled);
}

// Adapts the existing body to the window's width without making widgets. The guard covers a resize
// that comes before the first build.
void SettingsPage::relayout() {
  if (!body_) return;
  const double window = windowWidth();
  body_->layout()->setContentsMargins(settingsContentPadding(window));
  const bool two = settingsTwoColumns(window);
  columns_->setDirection(two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // Side by side the columns stand 56 apart; stacked they use 24, the same gap as between
  // sections, so they read as one column.
  columns_->setSpacing(two ? kColumnGap : kSectionGap);
  // The member is a plain widget pointer because ThemeOptions is local to this file. The cast
  // holds as long as build() puts nothing else there.
  static_cast<ThemeOptions*>(themeBox_)->arrange();
}

void SettingsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void SettingsPage::render() {
  // The bus, the backup service and the desktop controller are connected before the page is
  // hosted, and desktop_ is empty once it has been released; in both cases there is no complete
  // state to draw.
  if (!hosted_ || !desktop_) return;
  const AppLocalizations& t = ui().texts();
  const SettingsPageState& s = holder().state();
  const DesktopSettingsPageState& d = desktop_->state();
  const AppEventBusState& bus = services_.bus.state();

  failure_->setVisible(bool(s.failure));
  setKitText(failure_, s.failure ? appFailureMessage(t, s.failure) : QString());

  const ThemeCode codes[] = {ThemeCode::system, ThemeCode::light, ThemeCode::dark};
  for (int i = 0; i < themes_.size(); ++i) themes_[i]->setChecked(codes[i] == bus.themeCode);
  // While the user drags, the bus answers with state changes that lead here, and setting the value
  // would pull the handle from under the pointer. Otherwise the slider takes the bus value, with
  // signals blocked so that drawing it is not mistaken for input and written back.
  if (!scale_->isSliderDown()) {
    const QSignalBlocker quiet(scale_);
    scale_->setValue(bus.connectButtonScale);
  }
  // Written here as well, since the blocked signal did not update the label and a freshly built
  // label is empty.
  setKitText(scaleValue_, QString::number(connectButtonSliderValue(scale_->value())) + QLatin1Char('%'));
  compact_->showValue(bus.compactHomeLayout, true);
  language_->setTitle(languageNativeLabel(t, bus.languageCode), languageNameDirection(bus.languageCode));

  // Locked during the same two phases in which the controller would ignore a press.
  connectAfterLaunch_->showValue(s.connectOnLaunch, !s.loading && !s.saving);
  // On means really enabled: while approval is outstanding the switch shows off, and the notice
  // below explains why.
  launchAtLogin_->showValue(d.launchAtLogin.state == LaunchAtLoginState::enabled, launchAtLoginSwitchEnabled(d));
  startHidden_->showValue(d.startHidden, !d.loading && !d.changingBehavior);
  approval_->setVisible(d.launchAtLogin.state == LaunchAtLoginState::requiresApproval);
  approval_->setState(d.changingLaunchAtLogin, d.openingSystemSettings);

  const std::optional<BackupTarget>& target = services_.backup.state().settings.target;
  // The place is a path or a folder name of the user's: one run in its own direction.
  backup_->setSubtitle(target ? isolatedRun(target->label) : t.backupNotConfigured());
  // Both rows are locked whichever clearing runs, because the controller accepts one at a time.
  clearResources_->setEnabled(!s.clearingData);
  clearAll_->setEnabled(!s.clearingData);
  // The scope picks the row that shows progress: after clearData(true) it is "resources", so the
  // first row is busy and the second one is merely locked. Without the clearingData test, the
  // empty scope at rest would make the second row look busy.
  clearResources_->setBusy(s.clearingData && s.cleanupScope == QStringLiteral("resources"));
  clearAll_->setBusy(s.clearingData && s.cleanupScope != QStringLiteral("resources"));

  appVersion_->setValue(s.appVersion);
  xrayVersion_->setValue(s.xrayVersion);
}

}  // namespace tovik
