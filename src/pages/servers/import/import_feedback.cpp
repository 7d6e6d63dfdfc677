/*
 * Rebuilds the whole report on each render(): the old lines are retired, the visibility is set
 * from the state, and new labels go in from the top, with the general error last. Between calls
 * only the empty layout has to exist.
 */
#include "pages/servers/import/import_feedback.h"

#include <QLabel>
#include <QVBoxLayout>

#include "pages/shared/kit_text.h"
#include "pages/shared/retire_widget.h"
#include "pages/theme/style_roles.h"
#include "service/servers/subscription/subscription_messages.h"

namespace tovik {

namespace {

// Wrapped and selectable, so that a long failure text can be read in full and copied.
QLabel* line(const QString& text, ColorRole role) {
  auto* label = newKitLabel(text);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setTextStyle(label, TextToken::importHint);
  setColorRole(label, role);
  return label;
}

}  // namespace

ImportFeedback::ImportFeedback(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("import-feedback"));
  lines_ = new QVBoxLayout(this);
  lines_->setContentsMargins(0, 12, 0, 0);
  lines_->setSpacing(6);
}

void ImportFeedback::render(const AppLocalizations& texts, const ServerImportPageState& state, bool showError) {
  retireLayoutItems(lines_);
  const bool errorShown = showError && state.error.has_value();
  // An error that the caller did not ask for does not count: without subscription entries the
  // widget then stays hidden.
  setVisible(!state.subscriptionImports.empty() || errorShown);
  // A count of zero gets no line, so when no link came in the report starts with the failures.
  if (const std::int64_t count = state.importedSubscriptionCount(); count > 0) {
    lines_->addWidget(line(texts.prototypeSubscriptionsImported(count), ColorRole::mutedForeground));
  }
  for (const auto& entry : state.subscriptionImports) {
    const bool ok = importSucceeded(entry);
    const QString detail = ok ? subscriptionImportSummary(texts, state, entry)
                              : subscriptionFailureMessage(texts, entry.result.result, entry.result.error);
    lines_->addWidget(
        line(entry.name + QStringLiteral(": ") + detail, ok ? ColorRole::mutedForeground : ColorRole::destructive));
  }
  if (errorShown) {
    QLabel* error = line(*state.error, ColorRole::destructive);
    error->setObjectName(QStringLiteral("import-error"));
    error->setAccessibleDescription(QStringLiteral("live"));
    lines_->addWidget(error);
  }
}

}  // namespace tovik
