/*
 * Backs the import flow's state with value comparison, stable names for the choices and the counts
 * and texts that report subscription imports. A subscription import counts as stored only through
 * importSucceeded, so the number of subscriptions and the number of servers always cover the same
 * entries. Equality works through two local helpers for the members that are compared field by
 * field.
 */
#include "pages/servers/import/server_import_state.h"

namespace tovik {

namespace {

// Two absent diagnostics are equal, and one present against one absent is not. The first check
// settles the mixed case, so after the second both values exist and can be dereferenced.
bool sameDiagnostic(const std::optional<JsonDiagnostic>& a, const std::optional<JsonDiagnostic>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->message() == b->message() && a->offset() == b->offset() && a->path() == b->path();
}

// Order counts: the same imports in another sequence compare as different.
bool sameImports(const std::vector<ServerSubscriptionImport>& a, const std::vector<ServerSubscriptionImport>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& x = a[i];
    const auto& y = b[i];
    if (x.name != y.name || x.result.result != y.result.result || x.result.subscriptionId != y.result.subscriptionId ||
        x.result.count != y.result.count || x.result.error != y.result.error) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The switch has no default, and a value outside the enum yields an empty string. The names become
// part of the controls' keys, so renaming one changes the key as well.
QString serverImportActionName(ServerImportAction action) {
  switch (action) {
    case ServerImportAction::subscription: return QStringLiteral("subscription");
    case ServerImportAction::paste: return QStringLiteral("paste");
    case ServerImportAction::json: return QStringLiteral("json");
    case ServerImportAction::file: return QStringLiteral("file");
  }
  return {};
}

QString serverImportChoiceKey(ServerImportAction action) {
  return QStringLiteral("server-import-choice-") + serverImportActionName(action);
}

// The three URL results share one field. Every other result, success included, belongs to no field
// and gives nullopt.
std::optional<SubscriptionFormField> subscriptionResultField(SubscriptionUpdateResult result) {
  switch (result) {
    case SubscriptionUpdateResult::nameRequired: return SubscriptionFormField::name;
    case SubscriptionUpdateResult::urlRequired:
    case SubscriptionUpdateResult::urlInvalid:
    case SubscriptionUpdateResult::duplicateUrl: return SubscriptionFormField::url;
    default: return std::nullopt;
  }
}

// A successful update that brought 0 servers does not count as an import.
bool importSucceeded(const ServerSubscriptionImport& entry) {
  return entry.result.result == SubscriptionUpdateResult::success && entry.result.count > 0;
}

std::int64_t ServerImportPageState::importedSubscriptionCount() const {
  std::int64_t count = 0;
  for (const auto& entry : subscriptionImports) {
    if (importSucceeded(entry)) ++count;
  }
  return count;
}

// Failed entries add nothing even if they carry a count: successes of 12 and 3 beside a failure
// give 15.
std::int64_t ServerImportPageState::importedSubscriptionNodes() const {
  std::int64_t nodes = 0;
  for (const auto& entry : subscriptionImports) {
    if (importSucceeded(entry)) nodes += entry.result.count;
  }
  return nodes;
}

// A member added to the state has to be added here too, or two states differing only in it compare
// equal. Steps compare their previews by pointer, so a rebuilt preview with the same content is a
// different step.
bool ServerImportPageState::operator==(const ServerImportPageState& o) const {
  return inputText == o.inputText && jsonInput == o.jsonInput && name == o.name && url == o.url &&
         secretKey == o.secretKey && publicKey == o.publicKey && busy == o.busy &&
         loadingSubscription == o.loadingSubscription && openingAction == o.openingAction &&
         activeAction == o.activeAction && loadFailed == o.loadFailed && error == o.error &&
         subscriptionFieldProblem == o.subscriptionFieldProblem &&
         touchedSubscriptionFields == o.touchedSubscriptionFields && sameDiagnostic(jsonDiagnostic, o.jsonDiagnostic) &&
         sameImports(subscriptionImports, o.subscriptionImports) &&
         subscriptionImportModes == o.subscriptionImportModes && committedResult == o.committedResult &&
         panel == o.panel && mode == o.mode && steps == o.steps && focus == o.focus;
}

// Without a recorded mode the line only says that the subscription was saved. A provider-managed
// one counts configurations, any other mode usable nodes.
QString subscriptionImportSummary(const AppLocalizations& texts, const ServerImportPageState& state,
                                  const ServerSubscriptionImport& entry) {
  const auto mode = state.subscriptionImportModes.find(entry.result.subscriptionId);
  if (mode == state.subscriptionImportModes.end()) return texts.prototypeSubscriptionSaved();
  if (mode->second == SubscriptionMode::providerManaged) return texts.providerConfigurationCount(entry.result.count);
  return texts.prototypeUsableNodes(entry.result.count);
}

}  // namespace tovik
