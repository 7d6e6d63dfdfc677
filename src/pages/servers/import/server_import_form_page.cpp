/*
 * Builds one step of the import flow as a page: the JSON editor, the paste box or the subscription
 * form, chosen once by the action in the constructor. Typing goes straight to the controller, and
 * render() copies the controller's state back into whichever input exists, so the pointers of the
 * other two kinds stay null and are tested before use. Submitting starts a controller operation
 * that doesn't depend on the page staying alive. The controller is held by reference and has to
 * outlive the page.
 */
#include "pages/servers/import/server_import_form_page.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/servers/import/import_feedback.h"
#include "pages/servers/import/server_import_controller.h"
#include "pages/servers/subscription/subscription_form_view.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/shared/widgets/json_editor.h"
#include "pages/shared/widgets/json_editor_workspace.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// The width itself counts as narrow: at 720 the side margin is 16, at 721 it is 28.
constexpr int kNarrowWidth = 720;
constexpr int kPasteHeight = 120;

// Only the subscription title depends on editing; an action without its own case gets the paste
// title.
QString titleOf(ServerImportAction action, bool editing) {
  const AppLocalizations& t = texts();
  switch (action) {
    case ServerImportAction::subscription:
      return editing ? t.prototypeEditSubscription() : t.prototypeAddSubscription();
    case ServerImportAction::json: return t.prototypeAddManually();
    default: return t.prototypePasteLink();
  }
}

QString submitLabel(ServerImportAction action, bool editing) {
  const AppLocalizations& t = texts();
  switch (action) {
    case ServerImportAction::subscription: return editing ? t.prototypeSave() : t.prototypeAddSubscription();
    case ServerImportAction::json: return t.prototypeAdd();
    default: return t.prototypeImportLinks();
  }
}

}  // namespace

// Carries the widgets that must exist before the base class is built, so the same pointers can go
// both into its options and into this class's members.
struct ServerImportFormPage::Parts {
  QWidget* body = nullptr;
  QPushButton* cancel = nullptr;
  IconProgressButton* submit = nullptr;
};

// Delegates so that the body and buttons are created as an argument. The base constructor needs
// them, and it runs before any member of this class could hold them.
ServerImportFormPage::ServerImportFormPage(ServerImportController& controller, ServerImportAction action,
                                           std::function<void()> back, std::function<void()> close, QWidget* parent)
    : ServerImportFormPage(controller, action, std::move(back), std::move(close),
                           Parts{new QWidget, newKitCancelButton(QStringLiteral("server-import-cancel")),
                                 newKitProgressButton(QStringLiteral("server-import-submit"),
                                                      submitLabel(action, controller.subscriptionId().has_value()))},
                           parent) {}

// The base gets copies of back and close, not moved values, because the constructor body reads
// close again for the Cancel button.
ServerImportFormPage::ServerImportFormPage(ServerImportController& controller, ServerImportAction action,
                                           std::function<void()> back, std::function<void()> close, Parts parts,
                                           QWidget* parent)
    : ServerFormPage(Options{titleOf(action, controller.subscriptionId().has_value()),
                             parts.body,
                             {parts.cancel, parts.submit},
                             action == ServerImportAction::json,
                             back,
                             close ? close : std::function<void()>([&controller] { controller.closeFlow(); })},
                     parent),
      controller_(controller),
      action_(action),
      cancel_(parts.cancel),
      submit_(parts.submit) {
  setObjectName(QStringLiteral("server-import-form-") + serverImportActionName(action));
  const AppLocalizations& t = texts();
  // Same fallback as in the base options, so Cancel and the page's own close do the same thing,
  // with or without a given callback.
  const std::function<void()> closeAction =
      close ? close : std::function<void()>([&controller] { controller.closeFlow(); });
  connect(cancel_, &QPushButton::clicked, this, [closeAction] { closeAction(); });
  connect(submit_, &QPushButton::clicked, this, &ServerImportFormPage::submit);

  margins_ = new QVBoxLayout(parts.body);
  margins_->setSpacing(0);
  // Created before the branches because each one places it differently: under the hint in the JSON
  // footer, otherwise below the section or form.
  feedback_ = new ImportFeedback;
  if (action == ServerImportAction::json) {
    margins_->setContentsMargins(16, 12, 16, 12);
    QLabel* header = kitLabel(t.prototypeXrayNodeJson(), TextToken::fieldLabel, ColorRole::foreground);
    // The editor works on the controller's own text field, so this branch needs no change signal
    // and render() never writes the JSON text.
    editor_ = new OutboundJsonEditor(&controller.jsonField(), std::nullopt);
    editor_->setObjectName(QStringLiteral("server-import-json"));
    // JSON reads left to right in every language.
    editor_->setLayoutDirection(Qt::LeftToRight);
    editor_->setAccessibleName(t.prototypeXrayNodeJson());
    auto* footer = new QWidget;
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->addWidget(kitLabel(t.prototypeNodeJsonHint(), TextToken::importJsonHint, ColorRole::mutedForeground));
    footerColumn->addWidget(feedback_);
    margins_->addWidget(new JsonEditorWorkspace(editor_, header, footer), 1);
  } else if (action == ServerImportAction::paste) {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(kitLabel(t.prototypePasteLink(), TextToken::fieldLabel, ColorRole::foreground));
    paste_ = new QPlainTextEdit;
    paste_->setObjectName(QStringLiteral("server-import-paste"));
    paste_->setAccessibleName(t.prototypePasteLink());
    paste_->setFixedHeight(kPasteHeight);
    // Links read left to right in every language.
    paste_->setLayoutDirection(Qt::LeftToRight);
    setKitPlaceholder(paste_, QStringLiteral("vless://, vmess://, trojan://, ss://, https://"));
    setTextStyle(paste_, TextToken::rowValue);
    column->addWidget(paste_);
    column->addWidget(kitLabel(t.prototypeImportLinksHint(), TextToken::importHint, ColorRole::mutedForeground));
    margins_->addWidget(new SectionView(SectionView::Options{t.prototypeImportLinks()}, section));
    margins_->addWidget(feedback_);
    // Also fires when render() sets the text; the controller then just receives the text it
    // already holds.
    connect(paste_, &QPlainTextEdit::textChanged, this, [this] { controller_.setInputText(paste_->toPlainText()); });
  } else {
    // An id means an existing subscription is being edited, which is when the note about future
    // updates applies.
    if (controller.subscriptionId()) {
      margins_->addWidget(
          kitLabel(t.prototypeChangesApplyToFutureUpdates(), TextToken::supporting, ColorRole::mutedForeground));
      margins_->addSpacing(12);
    }
    SubscriptionFormView::Options form;
    form.nameLabel = t.prototypeSubscriptionNameOptional();
    form.namePlaceholder = t.prototypeExampleService();
    form.linkLabel = t.prototypeSubscriptionLink();
    form.linkPlaceholder = QStringLiteral("https://example.com/subscription");
    form.onName = [this](QString value) { controller_.setName(value); };
    form.onLink = [this](QString value) { controller_.setUrl(value); };
    // The view numbers its fields: 0 is the name, anything else the link. The focus code in
    // render() uses the same numbering.
    form.onLeft = [this](int field) {
      controller_.touchSubscriptionField(field == 0 ? SubscriptionFormField::name : SubscriptionFormField::url);
    };
    form_ = new SubscriptionFormView(form);
    margins_->addWidget(form_);
    margins_->addWidget(feedback_);
  }
  // Comes last because it touches the feedback and the inputs made above.
  render();
}

// Checks canSubmit again although render() disables the button, since this method is public and
// can be called without a press.
void ServerImportFormPage::submit() {
  if (!controller_.canSubmit(action_)) return;
  // Local copies keep the lambdas below from capturing the page, which may be gone while the
  // operation is still running.
  ServerImportController* controller = &controller_;
  const ServerImportAction action = action_;
  // Bound to the holder: the step may close (and go) before the operation ends.
  if (action == ServerImportAction::subscription) {
    launch(controller, QStringLiteral("Subscription submit"), [controller] { return controller->subscribe(); });
  } else {
    launch(controller, QStringLiteral("Import submit"), [controller, action] { return controller->detect(action); });
  }
}

void ServerImportFormPage::resizeEvent(QResizeEvent* event) {
  ServerFormPage::resizeEvent(event);
  // The JSON step keeps the fixed margins from the constructor at every width.
  if (action_ == ServerImportAction::json) return;
  const int side = width() > kNarrowWidth ? 28 : 16;
  margins_->setContentsMargins(side, 16, side, 0);
}

// Can be repeated at any time: it derives everything from the current state, and the only thing it
// remembers is the last focus request it served.
void ServerImportFormPage::render() {
  const ServerImportPageState& s = controller_.state();
  const AppLocalizations& t = texts();
  cancel_->setEnabled(!s.locked());
  submit_->setEnabled(controller_.canSubmit(action_));
  // A new subscription's button shows that a download runs, yet stays pressable.
  submit_->setBusy(s.locked() || (!controller_.subscriptionId() && action_ == ServerImportAction::subscription &&
                                  controller_.downloading()));
  // Writes only on a difference, because setPlainText moves the cursor to the start and drops the
  // undo history. Text just typed is already in the state and is left alone.
  if (paste_ && paste_->toPlainText() != s.inputText) paste_->setPlainText(s.inputText);
  if (editor_) {
    // A diagnostic from the state wins; a general error is shown in the editor only when there is
    // none.
    std::optional<JsonDiagnostic> diagnostic = s.jsonDiagnostic;
    if (!diagnostic && s.error) diagnostic = JsonDiagnostic(s.error->toStdString());
    editor_->setDiagnostic(diagnostic);
  }
  if (form_) {
    form_->show(s.name, s.url, controller_.subscriptionFieldError(t, SubscriptionFormField::name),
                controller_.subscriptionFieldError(t, SubscriptionFormField::url), !s.loadingSubscription);
    // The serial makes each request count once. With 2 remembered, a request with serial 3
    // schedules the focus and stores 3; later renders with 3 do nothing, while serial 4 moves the
    // focus again even to the same field.
    if (s.focus && s.focus->serial != focusSerial_) {
      focusSerial_ = s.focus->serial;
      const SubscriptionFormField field = s.focus->field;
      const std::optional<SubscriptionUpdateResult> problem = s.subscriptionFieldProblem;
      // After the frame that shows the error.
      QTimer::singleShot(0, this, [this, field, problem] {
        // The state may have changed before the timer fires, so focus moves only if the same
        // problem is still reported and the page is active. The timer is tied to this page and
        // doesn't fire once it is destroyed.
        if (controller_.isPageActive() && controller_.state().subscriptionFieldProblem == problem) {
          form_->focusField(field == SubscriptionFormField::name ? 0 : 1);
        }
      });
    }
  }
  // The flag is false for JSON, whose error already went to the editor as a diagnostic above.
  feedback_->render(t, s, action_ != ServerImportAction::json);
}

}  // namespace tovik
