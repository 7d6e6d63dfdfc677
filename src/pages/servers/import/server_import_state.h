#pragma once

// The state of the add-servers flow and of the subscription editor: the texts of the inputs,
// what runs, the last failure, the subscription imports to report and the steps on screen.

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/db/subscription_enums.h"
#include "core/errors/errors.h"
#include "l10n/app_localizations.h"
#include "service/servers/import/server_import_records.h"
#include "service/servers/subscription/subscription_results.h"

namespace tovik {

// The choices of the add-servers page, in the order it offers them.
enum class ServerImportAction { subscription, paste, json, file };
QString serverImportActionName(ServerImportAction action);
// "server-import-choice-" and the choice's name: the control's key.
QString serverImportChoiceKey(ServerImportAction action);

// The subscription form's fields that can carry an error, in form order.
enum class SubscriptionFormField { name, url };
// The field a submit result belongs to, if any.
std::optional<SubscriptionFormField> subscriptionResultField(SubscriptionUpdateResult result);

// A step of the flow laid over the choice page: a form or the preview of what would be stored.
struct ServerImportStep {
  enum class Kind { form, preview };
  Kind kind = Kind::form;
  ServerImportAction action = ServerImportAction::paste;
  std::shared_ptr<const ServerImportPreview> preview;  // the preview step's

  bool operator==(const ServerImportStep& other) const {
    return kind == other.kind && action == other.action && preview == other.preview;
  }
};

// A request to focus a form field (and bring it into view); a new serial asks again.
struct SubscriptionFieldFocus {
  SubscriptionFormField field = SubscriptionFormField::url;
  int serial = 0;
  bool operator==(const SubscriptionFieldFocus&) const = default;
};

struct ServerImportPageState {
  QString inputText;
  QString jsonInput;
  QString name;
  QString url;
  QString secretKey;
  QString publicKey;
  bool busy = false;
  bool loadingSubscription = false;
  std::optional<ServerImportAction> openingAction;
  std::optional<ServerImportAction> activeAction;
  bool loadFailed = false;
  std::optional<QString> error;
  std::optional<SubscriptionUpdateResult> subscriptionFieldProblem;
  std::set<SubscriptionFormField> touchedSubscriptionFields;
  std::optional<JsonDiagnostic> jsonDiagnostic;
  std::vector<ServerSubscriptionImport> subscriptionImports;
  std::map<std::int64_t, SubscriptionMode> subscriptionImportModes;
  std::optional<ServerImportResult> committedResult;
  SubscriptionPanel panel = SubscriptionPanel::remnawave;
  std::optional<SubscriptionMode> mode;
  // The steps laid over the page, bottom first; the last one is on screen.
  std::vector<ServerImportStep> steps;
  std::optional<SubscriptionFieldFocus> focus;

  // Subscription imports that stored at least one server, and their servers.
  std::int64_t importedSubscriptionCount() const;
  std::int64_t importedSubscriptionNodes() const;
  // The step on screen, none while the page itself is.
  const ServerImportStep* currentStep() const { return steps.empty() ? nullptr : &steps.back(); }
  // An import, a preview, a commit or a submission runs: nothing else may start or close.
  bool locked() const { return busy && !loadingSubscription && !openingAction; }

  bool operator==(const ServerImportPageState& other) const;
};

// The import stored at least one server.
bool importSucceeded(const ServerSubscriptionImport& entry);

// The line that tells what one successful subscription import brought, by the mode recorded
// for its subscription.
QString subscriptionImportSummary(const AppLocalizations& texts, const ServerImportPageState& state,
                                  const ServerSubscriptionImport& entry);

}  // namespace tovik
