/*
 * Decides what stands in the log route by awaiting a query and swapping the gate's single content
 * widget. Each round shows a busy page first, then an error with a retry button, a plain notice,
 * or the viewer. Rounds are numbered, so only the answer to the latest one changes the content.
 */
#include "pages/main/log_route_gate.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/main/app_language.h"
#include "pages/main/placeholder_page.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

QCoro::Task<bool> noSystemExtension() { co_return false; }

}  // namespace

LogRouteGate::LogRouteGate(RouteState state, Query query, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), query_(query ? std::move(query) : Query(noSystemExtension)) {
  // The viewer is made later inside this gate, which shows it.
  state_.parent = this;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ask();
}

void LogRouteGate::showContent(QWidget* content) {
  // Deletion is deferred because the old content may hold the retry button whose click is being
  // handled right now.
  if (content_) content_->deleteLater();
  content_ = content;
  layout()->addWidget(content);
}

void LogRouteGate::showPending() {
  auto* page = new SimplePage;
  page->setTitle(AppLanguage::instance().l10n().prototypeLogs());
  auto* progress = new QProgressBar;
  // An empty range turns the bar into a busy indicator without a percentage.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setMaximumWidth(160);
  page->body()->addStretch(1);
  page->body()->addWidget(progress, 0, Qt::AlignCenter);
  page->body()->addStretch(1);
  showContent(page);
}

void LogRouteGate::showMessage(const QString& message, bool retry) {
  auto* page = new SimplePage;
  page->setTitle(AppLanguage::instance().l10n().prototypeLogs());
  auto* text = newKitLabel(message);
  text->setObjectName(QStringLiteral("log-gate-message"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  page->body()->addStretch(1);
  page->body()->addWidget(text);
  if (retry) {
    auto* button = newKitButton(AppLanguage::instance().l10n().prototypeRetry());
    button->setObjectName(QStringLiteral("log-gate-retry"));
    setVariant(button, ButtonVariant::text);
    connect(button, &QPushButton::clicked, this, &LogRouteGate::ask);
    page->body()->addWidget(button, 0, Qt::AlignCenter);
  }
  page->body()->addStretch(1);
  showContent(page);
}

void LogRouteGate::ask() {
  showPending();
  // The number is raised before the query starts. If round 1 is still waiting when a retry starts
  // round 2, the answer of round 1 finds 2 stored and is dropped.
  askTask(++generation_);
}

QCoro::Task<void> LogRouteGate::askTask(int generation) {
  // The gate can be destroyed while the query is awaited; this pointer then becomes null, whereas
  // `this` would dangle.
  QPointer<LogRouteGate> self(this);
  bool uses = false;
  std::exception_ptr failure;
  try {
    uses = co_await query_();
  } catch (...) {
    // The failure is only kept here, so that an outdated or orphaned one passes the same check
    // below as a normal answer.
    failure = std::current_exception();
  }
  // The order matters: the generation may be read only once the gate is known to live.
  if (!self || generation != self->generation_) co_return;
  if (failure) {
    self->showMessage(appFailureMessage(AppLanguage::instance().l10n(), failure), true);
  } else if (uses) {
    // No retry is offered, because this is a valid answer and not a failed query.
    self->showMessage(AppLanguage::instance().l10n().logsUnavailableSystemExtension(), false);
  } else {
    self->viewer_ = buildRoutedPage(AppPageDestination::logFile, self->state_);
    self->showContent(self->viewer_);
  }
}

}  // namespace tovik
