/*
 * Builds the configuration editor page from widgets and connects them to a controller that holds
 * the state and does the work. Questions, toasts, navigation and opening addresses reach the
 * controller as closures set up in the constructor. Control then runs in a circle: a click or key
 * starts one of the controller's tasks through `run()`, the controller reports a state change, and
 * `render()` brings the widgets in line with the new state. Loading waits for the first show. On
 * destruction the controller is handed on rather than destroyed with the page, so the closures
 * must cope with a page that no longer exists.
 */
#include "pages/advanced/config_editor/json_configuration_editor_page.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "pages/shared/retire_widget.h"
#include "core/async/launch.h"
#include "pages/main/app_language.h"
#include "pages/main/app_router.h"
#include "pages/main/connection_actions.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/context_alert.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/page_host.h"
#include "pages/shared/page_leave_guard.h"
#include "pages/theme/color_manager.h"
#include "pages/shared/transfer/configuration_transfer_platform.h"
#include "pages/shared/transfer/configuration_transfer_tools.h"
#include "pages/shared/widgets/app_confirmation_dialog.h"
#include "pages/shared/widgets/json_editor.h"
#include "pages/shared/widgets/json_editor_workspace.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// QLineEdit counts this limit in UTF-16 units, so a character outside the basic plane, such as
// most emoji, uses two of the 32.
constexpr int kMaxNameLength = 32;
// The width still counts as narrow when equal to this: 720 stacks the actions, 721 puts them in
// one row.
constexpr int kNarrowWidth = 720;

const AppLocalizations& texts() { return AppLanguage::instance().l10n(); }

// A button whose label can show a progress indicator before it.
QPushButton* progressButton(const QString& label, std::optional<ButtonVariant> variant, ButtonProgress** content) {
  // The button itself has no text; the label is a child widget in its layout. That child lets
  // mouse events through so that clicks land on the button, and `content` hands it back to the
  // caller, who switches its busy indicator later.
  auto* button = new QPushButton;
  if (variant) setVariant(button, *variant);
  auto* layout = new QHBoxLayout(button);
  layout->setContentsMargins(12, 0, 12, 0);
  *content = new ButtonProgress(label, false);
  (*content)->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(*content, 0, Qt::AlignCenter);
  button->setMinimumHeight(40);
  // Without text of its own the button would have no name for a screen reader.
  button->setAccessibleName(label);
  return button;
}

}  // namespace

// The order matters here. The closures and service defaults come first because both are moved into
// the controller; the controller comes before the widgets because the editor and the transfer
// tools are built on its members; `render()` comes last because it uses nearly every widget
// pointer set on the way.
JsonConfigurationEditorPage::JsonConfigurationEditorPage(ConfigurationKind kind, std::optional<std::int64_t> id,
                                                         JsonConfigurationEditorController::Services services,
                                                         QWidget* parent)
    : QWidget(parent), kind_(kind), id_(id) {
  setObjectName(QStringLiteral("json-configuration-editor"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  // Takes the keys (Escape) when given the focus, but Tab passes it by: it does not act itself.
  setFocusPolicy(Qt::ClickFocus);
  const bool advanced = kind == ConfigurationKind::customAdvanced;
  const AppLocalizations& t = texts();

  // The controller can outlive the page, so the closures that need the page hold this guarded
  // pointer, which turns null when the page is destroyed. From then on questions are answered with
  // no, and toasts and pops do nothing.
  QPointer<JsonConfigurationEditorPage> self(this);
  JsonConfigurationEditorController::Ui ui;
  ui.mounted = [self] { return !self.isNull(); };
  ui.routeCurrent = [self] {
    // Without a router, or with a router that has no current page, the page counts as current;
    // only another page in front makes this false.
    if (!self) return false;
    AppRouter* router = AppRouter::of(self);
    return !router || router->currentPage() == self.data() || !router->currentPage();
  };
  // A coroutine lambda keeps its captures in the closure object, not in the coroutine frame.
  // `self` is therefore read before the await suspends; reading it afterwards would depend on the
  // closure, held by the controller, still being alive.
  ui.confirmReconnect = [self](QString name) -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await showApplyAndReconnectDialog(self, std::move(name));
  };
  ui.confirmDelete = [self](QString title, QString message, QString label) -> QCoro::Task<bool> {
    if (!self) co_return false;
    AppConfirmationDialog dialog{title, texts().prototypeCannotUndo(), message, texts().prototypeCancel(), label, true};
    co_return co_await dialog.show(self);
  };
  ui.confirmDiscard = [self]() -> QCoro::Task<bool> {
    if (!self) co_return false;
    const AppLocalizations& catalogue = texts();
    AppConfirmationDialog dialog{catalogue.jsonEditorDiscardTitle(),
                                 std::nullopt,
                                 catalogue.jsonEditorDiscardMessage(),
                                 catalogue.jsonEditorKeepEditing(),
                                 catalogue.jsonEditorDiscardChanges(),
                                 true,
                                 true};
    co_return co_await dialog.show(self);
  };
  ui.toast = [self](QString message) {
    // A page outside a window with a toaster has nowhere to show it.
    if (self) ContextAlert::showToast(self, message);
  };
  ui.pop = [self](std::optional<std::int64_t> result) {
    if (!self) return;
    AppRouter* router = AppRouter::of(self);
    if (!router) return;
    // An id travels as a QVariant holding a qint64, so whoever awaits the route must read that
    // type. No id means the route completes without a result.
    router->pop(self, result ? std::optional<QVariant>(QVariant::fromValue<qint64>(*result)) : std::nullopt);
  };
  ui.openUrl = [](QUrl url) { return QDesktopServices::openUrl(url); };
  // Keeps only the language part of the locale name: "pt_BR" gives "pt".
  ui.languageCode = [self] { return self ? self->locale().name().section(QLatin1Char('_'), 0, 0) : QString(); };
  // The return type has to be spelled out. Without it the lambda would return a copy of the
  // catalogue, and the reference handed on by the std::function would refer to a destroyed
  // temporary.
  if (!services.texts) services.texts = []() -> const AppLocalizations& { return texts(); };
  // The transfer tools use the real picker, clipboard, save and confirmation dialogs unless told.
  const ConfigurationTransferUi real = configurationTransferUi(this);
  ConfigurationTransferUi& transferUi = services.transferUi;
  // Each member is filled in on its own, so a caller can replace just the file picker and keep the
  // real dialogs for the rest.
  if (!transferUi.pickTextFile) transferUi.pickTextFile = real.pickTextFile;
  if (!transferUi.readClipboard) transferUi.readClipboard = real.readClipboard;
  if (!transferUi.confirm) transferUi.confirm = real.confirm;
  if (!transferUi.saveFile) transferUi.saveFile = real.saveFile;
  controller_ = std::make_unique<JsonConfigurationEditorController>(kind, id, std::move(ui), std::move(services));

  // App bar.
  const QString title = advanced ? (id ? t.routingAdvancedEditTitle() : t.routingAdvancedCreateTitle())
                                 : (id ? t.prototypeEditRawJson() : t.prototypeAddRawJson());
  back_ = new QPushButton;
  setVariant(back_, ButtonVariant::ghost);
  back_->setIcon(kitThemeIcon(KitGlyph::back, &AppPalette::foreground, layoutDirection() == Qt::RightToLeft));
  back_->setAccessibleName(t.prototypeCancel());
  connect(back_, &QPushButton::clicked, this, [this] { run(controller_->closePage()); });
  QList<QWidget*> barActions;
  if (!advanced) {
    // The runtime's name reads the same in every language.
    barActions << new PageHelpButton(QStringLiteral("Raw JSON"),
                                     {t.prototypeRawManagedSettingsNotice(), t.prototypeRawAdditionalSettingsNotice()});
  }
  auto* appBar = new PageAppBar(title, barActions, nullptr, back_);

  // Header.
  auto* header = new QWidget;
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(8);
  const QString fieldLabel = advanced ? t.configurationNameLabel() : t.prototypeConfigurationName();
  headerColumn->addWidget(kitLabel(fieldLabel, TextToken::fieldLabel, ColorRole::foreground));
  name_ = new QLineEdit;
  name_->setMaxLength(kMaxNameLength);
  name_->setMinimumHeight(44);
  setKitPlaceholder(name_, advanced ? t.configurationNameHint() : t.prototypeConfigurationName());
  name_->setAccessibleName(fieldLabel);
  // Stays disabled until `render()` sees a loaded document.
  name_->setEnabled(false);
  headerColumn->addWidget(name_);
  auto* sectionRow = new QHBoxLayout;
  sectionRow->setSpacing(8);
  const QString section = advanced ? t.routingAdvancedCardTitle() : t.prototypeCompleteXrayConfiguration();
  sectionRow->addWidget(kitLabel(section, TextToken::sectionTitle, ColorRole::foreground), 1);
  if (advanced) {
    sectionRow->addWidget(new PageHelpButton(t.routingAdvancedCardTitle(), {t.routingAdvancedNotice()}));
    auto* docs = new QToolButton;
    docs->setIcon(kitThemeIcon(KitGlyph::book, &AppPalette::iconForeground));
    setKitToolTip(docs, t.prototypeDocumentation());
    docs->setAccessibleName(t.prototypeDocumentation());
    connect(docs, &QToolButton::clicked, this, [this] { run(controller_->openDocumentation()); });
    sectionRow->addWidget(docs);
  }
  headerColumn->addLayout(sectionRow);

  // Editor.
  AppJsonEditor::Inputs inputs;
  inputs.kind = advanced ? JsonEditorKind::advancedRouting : JsonEditorKind::raw;
  // The editor gets the controller's own text field object, so no connection here has to carry the
  // JSON text across, as the ones for the name do.
  editor_ = new AppJsonEditor(&controller_->jsonField(), inputs);

  // Footer.
  auto* footer = new QWidget;
  auto* footerColumn = new QVBoxLayout(footer);
  footerColumn->setContentsMargins(0, 0, 0, 0);
  footerColumn->setSpacing(8);
  tools_ = new ConfigurationTransferTools(controller_->transfers(), true);
  footerColumn->addWidget(tools_);
  sharingRow_ = new QWidget;
  auto* noteRow = new QHBoxLayout(sharingRow_);
  noteRow->setContentsMargins(0, 0, 0, 0);
  noteRow->setSpacing(8);
  auto* info = new QLabel;
  info->setPixmap(kitGlyph(KitGlyph::info, 16, ColorManager::instance().palette().primary, devicePixelRatioF()));
  setColorRole(info, ColorRole::primary);
  noteRow->addWidget(info, 0, Qt::AlignTop);
  sharingNote_ = kitLabel(QString(), TextToken::rawNote, ColorRole::mutedForeground);
  noteRow->addWidget(sharingNote_, 1, Qt::AlignTop);
  sharingRow_->hide();
  footerColumn->addWidget(sharingRow_);
  progress_ = new QProgressBar;
  // An empty range makes QProgressBar show a busy animation instead of a percentage.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(4);
  footerColumn->addWidget(progress_);
  loadError_ = kitLabel(QString(), TextToken::rawNote, ColorRole::destructive);
  loadError_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  loadError_->setAccessibleDescription(QStringLiteral("live"));
  loadError_->hide();
  footerColumn->addWidget(loadError_);

  auto* workspace = new JsonEditorWorkspace(editor_, header, footer);

  // Actions.
  if (advanced && id) {
    // Only a stored advanced template gets this button. For raw configurations and new templates
    // `delete_` stays null, which is why its other uses check for it.
    delete_ = progressButton(t.prototypeDelete(), ButtonVariant::destructive, &deleteLabel_);
    connect(delete_, &QPushButton::clicked, this, [this] { run(controller_->remove()); });
  }
  cancel_ = newKitCancelButton(QStringLiteral("config-editor-cancel"));
  cancel_->setMinimumHeight(40);
  connect(cancel_, &QPushButton::clicked, this, [this] { run(controller_->closePage()); });
  save_ = progressButton(t.prototypeSave(), std::nullopt, &saveLabel_);
  connect(save_, &QPushButton::clicked, this, [this] { run(controller_->save()); });
  // A fixed place in the page's column; `arrangeActions()` swaps what is inside it when the width
  // changes.
  actionHost_ = new QWidget;
  auto* actionLayout = new QVBoxLayout(actionHost_);
  actionLayout->setContentsMargins(0, 0, 0, 0);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(appBar);
  column->addWidget(workspace, 1);
  column->addWidget(actionHost_);

  // `textEdited` fires for the user's typing only, not for text set by code. The connection below
  // can therefore write the controller's name into the field without it coming back here as an
  // edit.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { controller_->nameField().setText(text); });
  connect(&controller_->nameField(), &JsonEditingController::changed, this,
          [this] { setKitFieldText(name_, controller_->nameField().text()); });
  connect(controller_.get(), &PageCubitBase::stateChanged, this, &JsonConfigurationEditorPage::render);
  // Leaving through the router asks the same question as Back when there are unsaved changes.
  setPageLeaveGuard(*this, [this] { return controller_->confirmLeave(); });
  // `wideActions_` is still empty, so this first call always builds a layout, and the buttons have
  // a place before the first resize.
  arrangeActions();
  render();
}

// The controller's own signals are cut first. The base class would only drop the connections after
// this class's members are gone, and a state change in between would run `render()` on a
// half-destroyed page.
JsonConfigurationEditorPage::~JsonConfigurationEditorPage() {
  if (!controller_) return;
  controller_->disconnect(this);
  // The controller lives until its resources are released, however long that takes.
  releasePageHolder(std::move(controller_), nullptr);
}

void JsonConfigurationEditorPage::run(QCoro::Task<void> task) {
  // Failures are turned into state by the controller; anything else is logged.
  launch(this, QStringLiteral("Configuration editor action"), std::move(task));
}

// Takes the focus on every show so that Escape reaches `keyPressEvent()`, but loads once. The flag
// is set before the task starts, so being hidden and shown again during a load does not start a
// second one.
void JsonConfigurationEditorPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFocus(Qt::OtherFocusReason);
  if (loadStarted_) return;
  loadStarted_ = true;
  run(controller_->load());
}

// Sees Escape only when the focused child has not consumed it. Accepting the event keeps it from
// travelling on to the parent widget.
void JsonConfigurationEditorPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    run(controller_->closePage());
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void JsonConfigurationEditorPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeActions();
}

// Chooses between one row and the stacked form. Without a Delete button the row is used at any
// width. This runs on every resize, so it returns early unless the choice has changed.
void JsonConfigurationEditorPage::arrangeActions() {
  const bool wide = width() > kNarrowWidth || !delete_;
  if (wideActions_ == wide) return;
  wideActions_ = wide;
  auto* layout = actionHost_->layout();
  // A Qt parent deletes its children, so the buttons go back to the page before the old container
  // is retired. They are reused in the new one, and `render()` keeps pointing at them.
  for (QPushButton* button : {delete_, cancel_, save_}) {
    if (button) button->setParent(this);
  }
  retireLayoutItems(layout);
  QList<QPushButton*> buttons;
  if (wide) {
    if (delete_) buttons << delete_;
    buttons << cancel_ << save_;
    layout->addWidget(new PageActionBar(buttons, 10, 1120));
    return;
  }
  // Delete on a line of its own, Cancel and Save sharing the row below.
  auto* columnWidget = new QWidget;
  auto* column = new QVBoxLayout(columnWidget);
  column->setContentsMargins(16, 8, 16, 8);
  column->setSpacing(8);
  // `delete_` cannot be null here, since a page without it always counts as wide.
  column->addWidget(delete_);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(cancel_, 1);
  row->addWidget(save_, 1);
  column->addLayout(row);
  layout->addWidget(columnWidget);
}

// Derives everything shown from the current state and remembers nothing between calls, so it can
// run at any time once the constructor has made the widgets.
void JsonConfigurationEditorPage::render() {
  const auto& s = controller_->state();
  const AppLocalizations& t = texts();
  // Busy blocks closing only after the load. During the first load `loaded` is false and `busy`
  // true, so the user can still back out; during a save or delete both are true and the buttons
  // are disabled.
  const bool closeBlocked = (s.loaded && s.busy) || s.transferBusy || s.confirmingClose || s.closeAllowed;
  back_->setEnabled(!closeBlocked);
  cancel_->setEnabled(!closeBlocked);
  name_->setEnabled(s.loaded);
  setKitFieldText(name_, controller_->nameField().text());
  std::optional<JsonDiagnostic> diagnostic = s.diagnostic;
  // A diagnostic takes precedence; the plain error is wrapped as one only when there is none.
  if (!diagnostic && s.error) diagnostic = JsonDiagnostic(s.error->toStdString());
  editor_->setDiagnostic(diagnostic);
  editor_->configure(
      s.domainSuggestions, s.ipSuggestions,
      kind_ == ConfigurationKind::customAdvanced ? JsonEditorKind::advancedRouting : JsonEditorKind::raw);
  editor_->setAttribute(Qt::WA_TransparentForMouseEvents, !s.loaded);
  tools_->setToolsDisabled(s.busy || !s.loaded);
  tools_->refresh();
  // A count not yet known and a count of zero both hide the note; its text is only renewed when it
  // will be seen.
  const bool sharing = s.sharingDataCount && *s.sharingDataCount >= 1;
  if (sharing) setKitText(sharingNote_, t.prototypeSharingDataSourceLinks(*s.sharingDataCount));
  sharingRow_->setVisible(sharing);
  // The bar belongs to the first load. Later work shows in the Save or Delete button instead.
  progress_->setVisible(!s.loaded && s.busy);
  // An error after a successful load, such as a failed save, leaves this label hidden and appears
  // through the editor's diagnostic.
  const bool loadFailed = !s.loaded && s.error.has_value();
  loadError_->setVisible(loadFailed);
  if (loadFailed) setKitText(loadError_, *s.error);
  if (delete_) {
    delete_->setEnabled(controller_->canDelete());
    deleteLabel_->setBusy(s.deleting);
  }
  save_->setEnabled(controller_->canSave());
  // Deleting sets the page busy too, so it is left out here; otherwise both buttons would show
  // progress at once.
  saveLabel_->setBusy(s.loaded && s.busy && !s.deleting);
}

}  // namespace tovik
