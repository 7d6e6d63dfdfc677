/*
 * Builds the page that edits one stored subscription: the form draws and changes the state of a
 * controller made for that id, the page host owns that controller, and a launched task loads the
 * stored row into it.
 */
#include "pages/servers/subscription/subscription_editor_page.h"

#include <QVBoxLayout>

#include "pages/servers/import/server_import_form_page.h"

namespace tovik {

SubscriptionEditorPage::SubscriptionEditorPage(ServerImportController::Services services, std::int64_t subscriptionId,
                                               QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("subscription-editor-page"));
  auto owned = std::make_unique<ServerImportController>(std::move(services), ui(), subscriptionId);
  // Taken before the move below, as the form and its close callback keep using the controller.
  ServerImportController* controller = owned.get();
  // Back, Esc and Cancel all close the page without a value.
  form_ = new ServerImportFormPage(*controller, ServerImportAction::subscription, {},
                                   [controller] { controller->closeFlow(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(form_);
  // Comes before launch, whose task reaches the controller through holder().
  host(std::move(owned));
  launch(QStringLiteral("Load subscription"), [this] { return holder().loadSubscription(); });
}

void SubscriptionEditorPage::render() { form_->render(); }

}  // namespace tovik
