/*
 * Builds three Android pages as widget trees and keeps them in step with their controllers. Each
 * constructor makes its controller, creates the widgets, hands the controller over with host() and
 * then launches the first read. From then on a click goes through holder() to the controller, and
 * render or renderBody copies the resulting state back into the widgets. The pages decide nothing
 * about stored values themselves, so a widget shows a change only when a render brings it.
 */
#include "pages/advanced/platform/android_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/shared/widgets/form_actions.h"

namespace tovik {

namespace {

// A missing appScope, or one that is not a string, counts as "all", so the page then selects the
// first choice and hides the row of chosen apps.
QString scopeOf(const Json& android) {
  const auto found = android.find("appScope");
  return found != android.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                      : QStringLiteral("all");
}

// A page's scrolling column under its app bar, at most 1120 wide.
QVBoxLayout* scrollingColumn(QWidget* page, QVBoxLayout* outer) {
  auto* scroll = new QScrollArea(page);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content follow the viewport's width; otherwise it would keep the size it asks for
  // itself.
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(14, 16, 14, 24);
  contentColumn->addWidget(widthLimited(inner, 1120));
  // Takes the spare height, so a short page stays at the top instead of spreading its rows.
  contentColumn->addStretch(1);
  // QScrollArea takes ownership here. The layouts are already in place, which Qt needs, since a
  // layout given to the widget after this call would leave it invisible.
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  // The caller gets the inner column, not the outer one with the margins, so what it adds falls
  // under the width limit.
  return column;
}

}  // namespace

// --- app scope

AndroidVpnPage::AndroidVpnPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent)
    : PolicyDetailPage(QStringLiteral("android-vpn-page"), texts().prototypeAndroidSystemVpn(), {}) {
  // The base constructor is not given the parent, so it is set here.
  if (parent) setParent(parent);
  auto made = std::make_unique<PolicyEditorController>(std::move(context), std::move(draft), ui());
  const AppLocalizations& t = texts();
  auto* scopes = new QWidget;
  scopes_ = new QVBoxLayout(scopes);
  scopes_->setContentsMargins(0, 0, 0, 0);
  scopes_->setSpacing(0);
  apps_ = new QPushButton;
  apps_->setObjectName(QStringLiteral("android-apps"));
  setVariant(apps_, ButtonVariant::ghost);
  // A push button takes its size from its own text and icon, not from a layout placed on it.
  // Without this minimum the two lines of text could be cut off.
  apps_->setMinimumHeight(64);
  auto* appsRow = new QHBoxLayout(apps_);
  appsRow->setContentsMargins(12, 8, 12, 8);
  auto* appsText = new QVBoxLayout;
  appsTitle_ = kitLabel(QString(), TextToken::settingsRow, ColorRole::foreground);
  appsNames_ = kitLabel(QString(), TextToken::supporting, ColorRole::mutedForeground);
  appsText->addWidget(appsTitle_);
  appsText->addWidget(appsNames_);
  appsRow->addLayout(appsText, 1);
  appsBadge_ = kitLabel(QString(), TextToken::androidBadge, ColorRole::foreground);
  appsRow->addWidget(appsBadge_);
  // The labels lie on top of the button. Letting mouse events through makes the whole row, text
  // and badge included, act as one click target.
  for (QLabel* part : {appsTitle_, appsNames_, appsBadge_}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(apps_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Choose apps"), holder().selectApps()); });
  body()->addWidget(policySection(t.prototypeVpnAppScope(), t.prototypeChooseAndroidApps(), {scopes, apps_}));
  // Handed over only now because renderBody uses the widgets above without a null check. After the
  // move the local pointer is empty, so the next line reaches the controller through holder().
  host(std::move(made));
  launch(QStringLiteral("Read app names"), this->holder().loadAndroidAppNames());
}

// Redraws from the "android" group of the draft. The scope rows are rebuilt only when they would
// look different; the row of chosen apps is refreshed on every call, as app names can change
// without the scope changing.
void AndroidVpnPage::renderBody() {
  const PolicyEditorController& h = holder();
  const AppLocalizations& t = texts();
  const Json android = h.group("android");
  const QString scope = scopeOf(android);
  const bool enabled = !h.blocked();
  // The isEmpty test forces the first build, whatever the remembered scope and enabled values are.
  // Both must be stored before the rows are made, or each render would rebuild them.
  if (scope != shownScope_ || enabled != shownEnabled_ || scopes_->isEmpty()) {
    shownScope_ = scope;
    shownEnabled_ = enabled;
    clearLayout(scopes_);
    const std::pair<QString, QString> choices[] = {{QStringLiteral("all"), t.prototypeAllApps()},
                                                   {QStringLiteral("included"), t.prototypeOnlySelectedApps()},
                                                   {QStringLiteral("excluded"), t.prototypeAllExceptSelectedApps()}};
    for (const auto& [value, title] : choices) {
      // The click comes after the choices array is gone, so the lambda keeps its own copy of the
      // value.
      const QString chosen = value;
      auto* row = makeSettingsChoiceRow(title, nullptr, scope == chosen, [this, chosen] {
        holder().setValue("appScope", chosen.toStdString(), std::string("android"));
      });
      row->setObjectName(QStringLiteral("android-scope-") + chosen);
      row->setAccessibleName(title);
      row->setEnabled(enabled);
      scopes_->addWidget(row);
    }
  }
  // With "all" there is no list to choose, so the row is hidden; its texts are still filled below.
  apps_->setVisible(scope != QStringLiteral("all"));
  const bool included = scope == QStringLiteral("included");
  // The two scopes keep separate lists under separate keys. With two included and five excluded
  // packages, switching from "included" to "excluded" changes the badge from 2 to 5 and loses
  // neither list. Any scope other than "included" reads the excluded list.
  const QStringList packages = h.strings("android", included ? "includedAppPackageNames" : "excludedAppPackageNames");
  const QString appsTitle = included ? t.prototypeAppsUsingVpn() : t.prototypeAppsBypassingVpn();
  setKitText(appsTitle_, appsTitle);
  QStringList names;
  // Each app's name in its own direction, so a list of Latin names keeps its order in Persian.
  for (const QString& package : packages) names << isolatedRun(h.androidAppName(package));
  setKitText(appsNames_, names.isEmpty() ? t.prototypeNoAppsSelected() : names.join(QStringLiteral(", ")));
  setKitText(appsBadge_, QString::number(packages.size()));
  apps_->setAccessibleName(appsTitle);
  apps_->setEnabled(enabled);
}

// --- app picker

AndroidAppsPage::AndroidAppsPage(QString scope, QStringList packages, AndroidAppsController::ReadApps readApps,
                                 QWidget* parent)
    : PageHost(parent) {
  // The scope only picks the heading below; the packages and the reader go to the controller,
  // which owns the selection from then on.
  setObjectName(QStringLiteral("android-apps-page"));
  setKitRole(this, KitRole::page);
  // Qt paints a style sheet background on a QWidget subclass only when this attribute is set.
  setAttribute(Qt::WA_StyledBackground, true);
  auto made = std::make_unique<AndroidAppsController>(std::move(packages), ui(), std::move(readApps));
  const AppLocalizations& t = texts();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(new PageAppBar(t.prototypeSelectApps()));
  QVBoxLayout* column = scrollingColumn(this, outer);
  column->addWidget(
      kitLabel(scope == QStringLiteral("included") ? t.prototypeChooseAppsUseVpn() : t.prototypeChooseAppsBypassVpn(),
               TextToken::sectionTitle, ColorRole::foreground));
  column->addWidget(kitLabel(t.prototypeSeparateAppListsNotice(), TextToken::supporting, ColorRole::mutedForeground));
  auto* search = new QLineEdit;
  search->setObjectName(QStringLiteral("android-apps-search"));
  setKitPlaceholder(search, t.prototypeSearchInstalledApps());
  search->setAccessibleName(t.prototypeSearchInstalledApps());
  // The page does no filtering. Each change of the text goes to the controller, and render lists
  // what visibleApps() then returns.
  connect(search, &QLineEdit::textChanged, this, [this](const QString& text) { holder().search(text); });
  column->addWidget(search);
  count_ = kitLabel(QString(), TextToken::androidCount, ColorRole::mutedForeground);
  column->addWidget(count_);
  auto* box = new QWidget;
  setCardLook(box);
  auto* boxColumn = new QVBoxLayout(box);
  // The progress indicator, the failure panel and the list share one card. All three exist from
  // the start, and render shows exactly one of them.
  loading_ = new QWidget;
  auto* loadingRow = new QHBoxLayout(loading_);
  loadingRow->addStretch(1);
  loadingRow->addWidget(new ButtonProgressIndicator(24));
  loadingRow->addStretch(1);
  boxColumn->addWidget(loading_);
  failure_ = new QWidget;
  auto* failureColumn = new QVBoxLayout(failure_);
  failureText_ = kitLabel(QString(), TextToken::supporting, ColorRole::destructive);
  failureText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  failureColumn->addWidget(failureText_);
  QPushButton* retry = policyTextButton(t.prototypeRetry(), QStringLiteral("android-apps-retry"));
  connect(retry, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Read apps"), holder().load()); });
  failureColumn->addWidget(retry, 0, Qt::AlignLeading);
  boxColumn->addWidget(failure_);
  list_ = new QWidget;
  // render clears and refills this layout through list_->layout(), so it has to exist before the
  // first render.
  list_->setLayout(new QVBoxLayout);
  list_->layout()->setContentsMargins(0, 0, 0, 0);
  boxColumn->addWidget(list_);
  column->addWidget(box);

  auto* cancel = newKitCancelButton(QStringLiteral("android-apps-cancel"));
  // Cancel leaves the page without calling the controller, whereas Done hands over to its
  // finish().
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  done_ = newKitButton(t.prototypeDone());
  done_->setObjectName(QStringLiteral("android-apps-done"));
  connect(done_, &QPushButton::clicked, this, [this] { holder().finish(); });
  outer->addWidget(new PageActionBar({cancel, done_}, 10, 1120));
  host(std::move(made));
  launch(QStringLiteral("Read apps"), this->holder().load());
}

// Rebuilds the whole list from the state on each call, so a row's check mark always comes from the
// selection and not from the click itself.
void AndroidAppsPage::render() {
  const AndroidAppsPageState& s = holder().state();
  const AppLocalizations& t = texts();
  // Counts the selection, not the rows on screen, so narrowing the search does not by itself
  // change the number.
  setKitText(count_, t.prototypeAppsSelectedCount(s.selected.size()));
  loading_->setVisible(s.loading);
  failure_->setVisible(!s.loading && s.failed);
  setKitText(failureText_, s.failure.value_or(QString()));
  list_->setVisible(!s.loading && !s.failed);
  // Done works only after a successful read, so a selection cannot be confirmed while its list is
  // still loading or has failed.
  done_->setEnabled(!s.loading && !s.failed);
  // Cleared before the early return, so rows of an earlier read do not outlive a new load or a
  // failure.
  clearLayout(list_->layout());
  if (s.loading || s.failed) return;
  const QStringList missing = holder().missingPackages();
  const std::vector<AndroidAppInfo> visible = holder().visibleApps();
  // These packages come before the apps that were read. There is no app record to take a name
  // from, so the package name is the title. The row is drawn checked, and a click on it toggles
  // the package like any other.
  for (const QString& package : missing) {
    auto* row = makeSettingsChoiceRow(package, nullptr, true, [this, package] { holder().toggle(package); });
    row->setObjectName(QStringLiteral("android-app-") + package);
    list_->layout()->addWidget(row);
    list_->layout()->addWidget(
        kitLabel(t.prototypeTemporarilyUnavailable(), TextToken::supporting, ColorRole::mutedForeground));
  }
  for (const AndroidAppInfo& app : visible) {
    const QString package = QString::fromStdString(app.packageName);
    // An app without a name is listed under its package name, so no row is left without a title.
    const QString name = app.name.empty() ? package : QString::fromStdString(app.name);
    auto* row = makeSettingsChoiceRow(name, nullptr, s.selected.contains(package),
                                      [this, package] { holder().toggle(package); });
    row->setObjectName(QStringLiteral("android-app-") + package);
    list_->layout()->addWidget(row);
  }
  // The notice needs both lists to be empty: a search that matches no app still shows no notice
  // while a missing package is listed.
  if (missing.isEmpty() && visible.empty()) {
    list_->layout()->addWidget(
        kitLabel(t.prototypeNoMatchingApps(), TextToken::androidEmpty, ColorRole::mutedForeground));
  }
}

// --- external automation

AndroidAutomationPage::AndroidAutomationPage(AutomationController::Dependencies dependencies, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("android-automation-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto made = std::make_unique<AutomationController>(ui(), std::move(dependencies));
  const AppLocalizations& t = texts();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(
      new PageAppBar(t.automationTitle(),
                     {new PageHelpButton(t.automationTitle(), {t.automationSummary(), t.automationPermissionHint()})}));
  // The loading panel and the content both take the full height under the app bar; render shows
  // one and hides the other.
  loading_ = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loading_);
  loadingColumn->addStretch(1);
  loadingColumn->addWidget(new ButtonProgressIndicator(28), 0, Qt::AlignCenter);
  loadingColumn->addStretch(1);
  outer->addWidget(loading_, 1);
  content_ = new QWidget;
  auto* contentOuter = new QVBoxLayout(content_);
  contentOuter->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(content_, 1);
  QVBoxLayout* column = scrollingColumn(content_, contentOuter);

  // The callback can also run when render moves the switch. The rendering_ flag tells the two
  // apart, so only a user's change starts a write.
  enable_ = new AppSwitch(false, true, [this](bool on) {
    if (!rendering_) launch(QStringLiteral("Change automation"), holder().setEnabled(on));
  });
  enable_->setObjectName(QStringLiteral("automation-enable"));
  enable_->setAccessibleName(t.automationEnable());
  // While the switch's write runs, a progress indicator stands before it.
  enabling_ = new ButtonProgressIndicator(16);
  enabling_->setObjectName(QStringLiteral("automation-enable-progress"));
  auto* enableTrailing = new QWidget;
  auto* enableLine = new QHBoxLayout(enableTrailing);
  enableLine->setContentsMargins(0, 0, 0, 0);
  enableLine->setSpacing(8);
  enableLine->addWidget(enabling_);
  enableLine->addWidget(enable_);
  SettingRow::Options enableRow;
  enableRow.title = t.automationEnable();
  enableRow.trailing = enableTrailing;
  enableRow.announceAsButton = false;
  // Kept as a member because render hides the whole section, not just the switch, until settings
  // have been read.
  switchSection_ = policySection(t.automationTitle(), std::nullopt, {new SettingRow(enableRow)});
  column->addWidget(switchSection_);

  copyToken_ = new IconProgressButton(kitTextIcon(KitGlyph::copy), t.localApiCopyToken());
  copyToken_->setObjectName(QStringLiteral("automation-copy-token"));
  setVariant(copyToken_, ButtonVariant::outline);
  connect(copyToken_, &QPushButton::clicked, this, [this] {
    // The token is read from the state at the click rather than captured here, so after a reset
    // the button copies the new one. Without settings or a token the click does nothing.
    const std::optional<AndroidAutomationSettings>& saved = holder().state().saved;
    if (!saved || !saved->token) return;
    launch(QStringLiteral("Copy token"), holder().copy(QStringLiteral("token"), QString::fromStdString(*saved->token)));
  });
  resetToken_ = new IconProgressButton(kitTextIcon(KitGlyph::refresh), t.localApiResetToken());
  resetToken_->setObjectName(QStringLiteral("automation-reset-token"));
  setVariant(resetToken_, ButtonVariant::outline);
  connect(resetToken_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Reset token"), holder().resetToken()); });
  auto* tokenButtons = new QWidget;
  auto* tokenRow = new QHBoxLayout(tokenButtons);
  tokenRow->setContentsMargins(0, 0, 0, 0);
  tokenRow->addWidget(copyToken_);
  tokenRow->addWidget(resetToken_);
  tokenRow->addStretch(1);
  tokenSection_ = policySection(t.localApiToken(), t.automationTokenHint(), {tokenButtons});
  column->addWidget(tokenSection_);

  // The text on screen and the text the button copies come from the same function and the same
  // join, so they cannot differ.
  auto* parameters = kitLabel(AutomationController::broadcastParameters().join(QLatin1Char('\n')), TextToken::code,
                              ColorRole::foreground);
  // Keeps the code lines left to right and at the left edge in a right-to-left interface too.
  parameters->setLayoutDirection(Qt::LeftToRight);
  parameters->setAlignment(Qt::AlignLeft);
  parameters->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  copyParameters_ = new IconProgressButton(kitTextIcon(KitGlyph::copy), t.automationCopyParameters());
  copyParameters_->setObjectName(QStringLiteral("automation-copy-parameters"));
  setVariant(copyParameters_, ButtonVariant::outline);
  connect(copyParameters_, &QPushButton::clicked, this, [this] {
    // The kind "parameters" must match the string render looks for in the copying set, or the
    // button would not show its progress; the same holds for "token".
    launch(QStringLiteral("Copy parameters"),
           holder().copy(QStringLiteral("parameters"),
                         AutomationController::broadcastParameters().join(QLatin1Char('\n'))));
  });
  column->addWidget(policySection(t.automationParameters(), std::nullopt, {parameters, copyParameters_}));
  column->addWidget(policyNote(t.automationConfigurationHint(), true));
  help_ = new IconProgressButton(kitTextIcon(KitGlyph::help), t.automationHelp());
  help_->setObjectName(QStringLiteral("automation-help"));
  setVariant(help_, ButtonVariant::text);
  connect(help_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Open help"), holder().openHelp()); });
  column->addWidget(help_, 0, Qt::AlignLeading);
  error_ = kitLabel(QString(), TextToken::supporting, ColorRole::destructive);
  error_->setObjectName(QStringLiteral("automation-error"));
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(error_);
  retry_ = policyTextButton(t.prototypeRetry(), QStringLiteral("automation-retry"));
  connect(retry_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Read automation"), holder().load()); });
  column->addWidget(retry_, 0, Qt::AlignLeading);
  host(std::move(made));
  launch(QStringLiteral("Read automation"), this->holder().load());
}

// Maps the state to the widgets. A running write locks the switch and the reset button together,
// while copying and opening the help each lock only their own button.
void AndroidAutomationPage::render() {
  const AutomationPageState& s = holder().state();
  loading_->setVisible(s.loading);
  content_->setVisible(!s.loading);
  // Settings that were never read count as disabled, which also hides the token section below.
  const bool enabled = s.saved && s.saved->enabled;
  switchSection_->setVisible(s.saved.has_value());
  // Without this flag, showing a stored "on" would run the switch's callback and launch a write of
  // the value just read.
  rendering_ = true;
  // The switch follows the saved settings. If the user turns it on and a render comes while the
  // saved value is still off, it goes back to off with the indicator beside it, and turns on once
  // the saved settings say so.
  if (enable_->isChecked() != enabled) enable_->setChecked(enabled);
  rendering_ = false;
  enable_->setEnabled(!s.writing);
  // An empty optional equals no string, so the indicator is hidden both when nothing is being
  // written and during a token reset.
  enabling_->setVisible(s.writing == QStringLiteral("enable"));
  tokenSection_->setVisible(enabled);
  copyToken_->setBusy(s.copying.contains(QStringLiteral("token")));
  copyToken_->setEnabled(s.saved && s.saved->token && !s.copying.contains(QStringLiteral("token")));
  resetToken_->setBusy(s.writing == QStringLiteral("reset"));
  resetToken_->setEnabled(!s.writing);
  copyParameters_->setBusy(s.copying.contains(QStringLiteral("parameters")));
  copyParameters_->setEnabled(!s.copying.contains(QStringLiteral("parameters")));
  help_->setBusy(s.openingHelp);
  help_->setEnabled(!s.openingHelp);
  error_->setVisible(s.error.has_value());
  setKitText(error_, s.error.value_or(QString()));
  // Retry stands only while no settings were ever read. A later failure with settings present
  // shows its error text alone, and the user repeats the action with its own button.
  retry_->setVisible(!s.saved);
}

}  // namespace tovik
