/*
 * Builds the editor form once and then redraws its changing parts from the controller's state. The
 * constructor stacks the name, the JSON editor and the hint with the load error into one body,
 * puts that in a form frame with Cancel and Save, hands the controller to the host and starts the
 * load. Clicks go to the controller's coroutines through launch, and what they change in the state
 * comes back through render. Cancel and the frame's own close share one path, closePage.
 */
#include "pages/servers/editor/server_editor_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/servers/editor/server_form_page.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/page_leave_guard.h"
#include "pages/shared/widgets/json_editor.h"
#include "pages/shared/widgets/json_editor_workspace.h"
#include "pages/theme/style_roles.h"

namespace tovik {

ServerEditorPage::ServerEditorPage(std::int64_t serverId, ServerAssetService::Dependencies services, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("server-editor-page"));
  const AppLocalizations& t = texts();
  // Made before the widgets because the JSON editor is built on the controller's text field; the
  // plain pointer serves until host takes ownership.
  auto owned = std::make_unique<ServerEditorController>(serverId, std::move(services), ui());
  ServerEditorController* controller = owned.get();

  auto* header = new QWidget;
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(8);
  name_ = kitLabel(QString(), TextToken::rowTitle, ColorRole::foreground);
  name_->setObjectName(QStringLiteral("server-editor-name"));
  headerColumn->addWidget(name_);
  headerColumn->addWidget(kitLabel(t.prototypeXrayOutboundJson(), TextToken::fieldLabel, ColorRole::foreground));

  editor_ = new OutboundJsonEditor(&controller->jsonField(), std::nullopt);
  editor_->setObjectName(QStringLiteral("server-editor-json"));
  // JSON reads left to right in every language.
  editor_->setLayoutDirection(Qt::LeftToRight);
  editor_->setAccessibleName(t.prototypeXrayOutboundJson());

  auto* footer = new QWidget;
  auto* footerColumn = new QVBoxLayout(footer);
  footerColumn->setContentsMargins(0, 0, 0, 0);
  footerColumn->setSpacing(0);
  hint_ = kitLabel(QString(), TextToken::importJsonHint, ColorRole::mutedForeground);
  footerColumn->addWidget(hint_);
  loadError_ = kitLabel(QString(), TextToken::subscriptionInfo, ColorRole::destructive);
  loadError_->setObjectName(QStringLiteral("server-editor-error"));
  loadError_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  loadError_->setAccessibleDescription(QStringLiteral("live"));
  loadError_->setContentsMargins(0, 12, 0, 12);
  loadError_->hide();
  footerColumn->addWidget(loadError_);

  auto* body = new QWidget;
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(16, 12, 16, 12);
  bodyColumn->addWidget(new JsonEditorWorkspace(editor_, header, footer), 1);

  const FormActions actions =
      makeFormActions(QStringLiteral("server-editor-cancel"), QStringLiteral("server-editor-save"), t.prototypeSave());
  cancel_ = actions.cancel;
  save_ = actions.save;
  // holder() is looked up when the close happens, so this can be wired before the controller is
  // hosted.
  auto close = [this] { launch(QStringLiteral("Close server editor"), [this] { return holder().closePage(); }); };
  frame_ =
      new ServerFormPage(ServerFormPage::Options{t.prototypeEditServer(), body, {cancel_, save_}, true, {}, close});
  connect(cancel_, &QPushButton::clicked, this, close);
  connect(save_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Save server"), [this] { return holder().save(); }); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame_);
  // Has to come before the load is launched, which reaches the controller through holder().
  host(std::move(owned));
  // Leaving through the router asks the same question as Back when there are unsaved changes.
  setPageLeaveGuard(*this, [this] { return holder().confirmClose(); });
  launch(QStringLiteral("Load server"), [this] { return holder().load(); });
}

void ServerEditorPage::render() {
  const ServerEditorPageState& s = holder().state();
  const AppLocalizations& t = texts();
  const std::optional<QString> name = s.name();
  // A missing name or one of spaces alone takes its label out of the header.
  name_->setVisible(name && !name->trimmed().isEmpty());
  setKitValue(name_, name.value_or(QString()));
  // A subId other than 0 marks a row that belongs to a subscription, which gets its own hint.
  const bool fromSubscription = s.draft && s.draft->row.subId != 0;
  setKitText(hint_, fromSubscription ? t.prototypeSubscriptionOutboundHint() : t.prototypeOutboundJsonHint());
  std::optional<JsonDiagnostic> diagnostic = s.diagnostic;
  // An error without a diagnostic of its own is wrapped as one, so the editor shows a plain save
  // failure as well.
  if (!diagnostic && s.error) diagnostic = JsonDiagnostic(s.error->toStdString());
  editor_->setDiagnostic(diagnostic);
  // An error without a draft can only come from the load, since save needs a draft. A failed save
  // therefore leaves this label hidden and shows in the editor alone.
  const bool loadFailed = !s.draft && s.error.has_value();
  loadError_->setVisible(loadFailed);
  setKitText(loadError_, loadFailed ? *s.error : QString());
  // Cancel is off during a save, while the discard question is open and once closing is decided,
  // the same states in which closePage would not ask anew.
  cancel_->setEnabled(!s.busy && !s.confirmingClose && !s.closeAllowed);
  save_->setEnabled(s.canSave());
  save_->setBusy(s.busy);
}

}  // namespace tovik
