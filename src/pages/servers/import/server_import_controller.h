#pragma once

// The holder behind every way servers come in from the window: a subscription link, pasted
// links or import text, the JSON of outbounds, a file or a QR image, and the subscription
// editor. It decides what a text becomes (a prefilled subscription form, subscription imports,
// a preview the user confirms, or an immediate commit) and runs the subscription form.
//
// The flow's steps (a form, the preview) are laid over the page by this holder and share its
// state: `state().steps` lists them, the last one is on screen. Opening a step waits until the
// step is closed with its result, so each waiting operation goes on when its step closes.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/db/sql_executor.h"
#include "pages/servers/import/server_import_state.h"
#include "pages/shared/page_cubit.h"
#include "pages/shared/widgets/json_editing_controller.h"
#include "service/servers/import/server_import_service.h"
#include "service/servers/subscription/subscription_service.h"

namespace tovik {

class AppEventBus;
class Completion;

class ServerImportController : public PageCubit<ServerImportPageState> {
  Q_OBJECT

 public:
  struct Services {
    SqlExecutor* database = nullptr;
    SubscriptionService* subscriptions = nullptr;
    // The holder's own import service is made from these (database and subscriptions above fill
    // the empty ones; the file picker is the window port's).
    ServerImportService::Dependencies import;
    // The window's event bus: its download flag shows on the flow's buttons (none: never).
    AppEventBus* bus = nullptr;
  };

  // The template the JSON step starts from.
  static QString jsonTemplate();

  ServerImportController(Services services, PageUi& ui, std::optional<std::int64_t> subscriptionId = std::nullopt);
  ~ServerImportController() override;

  std::optional<std::int64_t> subscriptionId() const { return subscriptionId_; }
  AppEventBus* bus() const { return bus_; }
  // A subscription or routing-data download runs somewhere in the application.
  bool downloading() const;
  // The JSON editor's text.
  JsonEditingController& jsonField() { return *jsonField_; }

  // The inputs' texts as the user types them.
  void setInputText(const QString& text);
  void setName(const QString& text);
  void setUrl(const QString& text);
  void setSecretKey(const QString& text);
  void setPublicKey(const QString& text);

  // Starts one choice of the add-servers page; the page closes when it produced a result.
  QCoro::Task<void> open(ServerImportAction action);
  // Starts with a text handed to the page (from an application link when `fromLink`).
  QCoro::Task<void> openText(QString text, bool fromLink);
  // The submit of the paste and JSON steps.
  QCoro::Task<void> detect(ServerImportAction action);
  // The submit of the subscription form (new or edited).
  QCoro::Task<void> subscribe();
  // The preview step's primary button: commit, then close with the result.
  QCoro::Task<void> confirm();
  // Closes the whole flow; refused while an import, commit or submission runs.
  void closeFlow();
  // Back one step (the whole flow after a commit).
  void closePage();
  // Fills the form from the edited subscription.
  QCoro::Task<void> loadSubscription();

  bool canSubmit(ServerImportAction action) const;
  std::optional<QString> subscriptionFieldError(const AppLocalizations& texts, SubscriptionFormField field) const;
  static QString subscriptionError(const AppLocalizations& texts, SubscriptionUpdateResult result,
                                   std::exception_ptr error = nullptr);
  void touchSubscriptionField(SubscriptionFormField field);

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  struct StepWait;
  using Outcome = std::optional<ServerImportResult>;

  QCoro::Task<Outcome> importText(QString text);
  QCoro::Task<Outcome> preview(std::function<QCoro::Task<ServerImportPreview>()> load, bool manual);
  QCoro::Task<Outcome> commit(ServerImportPreview preview, std::optional<int> jsonRevision, bool toast);
  QCoro::Task<Outcome> pushStep(ServerImportStep step);
  // Closes the step on screen with a result; without one, the page.
  void popTop(Outcome result);
  Outcome finalResult(const Outcome& outcome) const;
  Outcome subscriptionResult() const;
  std::optional<SubscriptionUpdateResult> subscriptionValidation() const;
  SubscriptionInput formInput(bool trimName) const;
  bool showSubscriptionFieldProblem(SubscriptionUpdateResult result, const SubscriptionInput& input);
  SubscriptionService::ConfirmOrdinary confirmOrdinary();
  void changed(ServerImportPageState next, std::optional<SubscriptionFormField> field);
  void jsonChanged();
  void showFailure(const std::exception_ptr& error, const QString& label);
  static void discard(std::shared_ptr<ServerImportPreview> preview);
  const AppLocalizations& texts() const { return pageUi()->texts(); }

  SqlExecutor& database_;
  SubscriptionService& subscriptions_;
  AppEventBus* bus_ = nullptr;
  std::unique_ptr<ServerImportService> import_;
  std::optional<std::int64_t> subscriptionId_;
  std::unique_ptr<JsonEditingController> jsonField_;
  std::vector<std::shared_ptr<StepWait>> stepWaits_;
  // Subscription links imported with servers on this page, in import order, by address.
  std::vector<std::pair<QString, ServerSubscriptionImport>> importedLinks_;
  bool fromLink_ = false;
  bool closingFlow_ = false;
  bool previewOpen_ = false;
  int jsonRevision_ = 0;
  int focusSerial_ = 0;
};

}  // namespace tovik
