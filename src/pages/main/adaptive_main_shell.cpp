/*
 * Switches one stacked widget between a progress page, a failure page and the branch container.
 * retry() enters the starting phase and launches start(), which awaits the service hook and then
 * either builds and shows the failure page or shows the branches and queues the handlers.
 * setPhase() keeps the phase and the visible page in step. generation_ lets a newer run overrule
 * an older one, and attached_ limits the handlers to one installation.
 */
#include "pages/main/adaptive_main_shell.h"

#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/main/app_language.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

AdaptiveMainShell::AdaptiveMainShell(ShellHooks hooks, QWidget* parent)
    : AdaptiveMainShell(nullptr, std::move(hooks), parent) {}

AdaptiveMainShell::AdaptiveMainShell(QStackedWidget* branches, ShellHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("adaptive-main-shell"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Parts are made inside the widget that keeps them, so none is styled again by a move.
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  progressPage_ = new QWidget(stack_);
  progressPage_->setObjectName(QStringLiteral("service-initialization-progress"));
  setKitRole(progressPage_, KitRole::page);
  progressPage_->setAttribute(Qt::WA_StyledBackground, true);
  auto* progressLayout = new QVBoxLayout(progressPage_);
  auto* progress = new QProgressBar(progressPage_);
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setMaximumWidth(160);
  progressLayout->addWidget(progress, 0, Qt::AlignCenter);
  stack_->addWidget(progressPage_);

  // addWidget gives the stack ownership, so a container passed in is deleted with the shell.
  branches_ = branches ? branches : new QStackedWidget(stack_);
  stack_->addWidget(branches_);
  connect(&AppLanguage::instance(), &AppLanguage::changed, this, [this] {
    if (retry_) setKitText(retry_, AppLanguage::instance().l10n().prototypeRetry());
    if (attached_ && hooks_.refreshShortcuts) hooks_.refreshShortcuts();
  });
  // Comes last, because a run that never suspends, such as one with no serviceInit, reaches the
  // running phase before the constructor returns and needs branches_ in the stack.
  retry();
}

AdaptiveMainShell::~AdaptiveMainShell() {
  // attached_ is set when the installation is queued, so detach also runs if the shell goes before
  // attach has been called.
  if (attached_ && hooks_.detach) hooks_.detach();
}

// Made on the first failed start only: a start that succeeds never shows it, and building its
// styled widgets is a share of the time before the first frame.
void AdaptiveMainShell::buildFailurePage() {
  if (failurePage_) return;
  failurePage_ = new QScrollArea;
  setKitRole(failurePage_, KitRole::page);
  auto* failureBody = new QWidget;
  auto* column = new QVBoxLayout(failureBody);
  column->setContentsMargins(24, 24, 24, 24);
  column->addStretch(1);
  failureText_ = new QLabel;
  failureText_->setObjectName(QStringLiteral("service-initialization-error"));
  failureText_->setWordWrap(true);
  failureText_->setAlignment(Qt::AlignCenter);
  failureText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setTextStyle(failureText_, TextToken::serverBody);
  setColorRole(failureText_, ColorRole::foreground);
  column->addWidget(failureText_);
  column->addSpacing(16);
  retry_ = new QPushButton;
  retry_->setObjectName(QStringLiteral("service-initialization-retry"));
  column->addWidget(retry_, 0, Qt::AlignCenter);
  column->addStretch(1);
  static_cast<QScrollArea*>(failurePage_)->setWidget(failureBody);
  // Lets the body fill the viewport, so the stretches centre a short message while a long one
  // scrolls.
  static_cast<QScrollArea*>(failurePage_)->setWidgetResizable(true);
  connect(retry_, &QPushButton::clicked, this, &AdaptiveMainShell::retry);
  setKitText(retry_, AppLanguage::instance().l10n().prototypeRetry());
  stack_->addWidget(failurePage_);
}

void AdaptiveMainShell::retry() {
  setPhase(Phase::starting);
  // Each run takes its own number: if run 1 is still waiting when run 2 starts, run 1 finds 1 != 2
  // on resuming and leaves the phase alone.
  start(++generation_);
}

QCoro::Task<void> AdaptiveMainShell::start(int generation) {
  // The shell can be deleted during the await; this pointer then turns null instead of dangling.
  QPointer<AdaptiveMainShell> self(this);
  std::exception_ptr failure;
  try {
    if (hooks_.serviceInit) {
      // Copied into the coroutine frame, so the callable outlives hooks_ if the shell goes during
      // the wait.
      auto init = hooks_.serviceInit;
      co_await init();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || generation != self->generation_) co_return;
  if (failure) {
    // Must precede the failed phase, which shows failurePage_, null until this call.
    self->buildFailurePage();
    setKitText(self->failureText_, appFailureMessage(AppLanguage::instance().l10n(), failure));
    self->setPhase(Phase::failed);
    co_return;
  }
  self->setPhase(Phase::running);
  self->attachMenus();
}

void AdaptiveMainShell::setPhase(Phase phase) {
  phase_ = phase;
  switch (phase) {
    case Phase::starting: stack_->setCurrentWidget(progressPage_); break;
    case Phase::failed: stack_->setCurrentWidget(failurePage_); break;
    case Phase::running: stack_->setCurrentWidget(branches_); break;
  }
  emit phaseChanged(phase);
}

void AdaptiveMainShell::attachMenus() {
  // A later successful run gets here again and must not install the handlers twice.
  if (attached_) return;
  attached_ = true;
  // After the current frame, and only while the shell still exists.
  QTimer::singleShot(0, this, [this] {
    if (hooks_.attach) hooks_.attach(this);
    if (hooks_.refreshShortcuts) hooks_.refreshShortcuts();
  });
}

}  // namespace tovik
