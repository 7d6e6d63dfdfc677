#include "pages/servers/server_load_state.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

ServerLoadView serverLoadView(bool ready, bool failed) {
  if (failed) return ServerLoadView::failed;
  return ready ? ServerLoadView::content : ServerLoadView::loading;
}

ServerLoadState::ServerLoadState(QWidget* child, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), onRetry_(std::move(onRetry)), child_(child) {
  setObjectName(QStringLiteral("server-load-state"));
  stack_ = new QStackedLayout(this);

  // The spinner is made when the wait is first shown: most screens have their data before their
  // first frame, and a styled spinner was a share of every open.
  loading_ = new QWidget(this);
  new QVBoxLayout(loading_);
  loading_->installEventFilter(this);

  stack_->addWidget(loading_);
  if (child_) stack_->addWidget(child_);
  setLoad(false, false, nullptr);
}

bool ServerLoadState::eventFilter(QObject* watched, QEvent* event) {
  if (watched == loading_ && event->type() == QEvent::Show && !spinner_) {
    // Made in its place: one made apart is styled again as it is moved in.
    spinner_ = new ButtonProgressIndicator(32, loading_);
    static_cast<QVBoxLayout*>(loading_->layout())->addWidget(spinner_, 0, Qt::AlignCenter);
    // Shown and placed now, not in the next turn as a child added to a shown widget would be (the
    // layout places only shown widgets).
    spinner_->show();
    loading_->layout()->activate();
  }
  return QWidget::eventFilter(watched, event);
}

void ServerLoadState::setChild(QWidget* child) {
  child_ = child;
  // Made here already (with this as its parent), it is not moved: moving restyles a whole screen.
  stack_->addWidget(child_);
  if (view_ == ServerLoadView::content) stack_->setCurrentWidget(child_);
}

void ServerLoadState::showFailure(std::exception_ptr failure) {
  if (!failedView_) {
    // Made inside this frame, so that it is styled once.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    failedView_ = scroll;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->addStretch();
    failureText_ = new QLabel;
    failureText_->setObjectName(QStringLiteral("server-load-failure"));
    failureText_->setWordWrap(true);
    failureText_->setAlignment(Qt::AlignCenter);
    failureText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setColorRole(failureText_, ColorRole::mutedForeground);
    retry_ = new QPushButton;
    retry_->setObjectName(QStringLiteral("server-load-retry"));
    layout->addWidget(failureText_);
    layout->addWidget(retry_, 0, Qt::AlignCenter);
    layout->addStretch();
    scroll->setWidget(column);
    connect(retry_, &QPushButton::clicked, this, [this] {
      if (onRetry_) onRetry_();
    });
    stack_->addWidget(failedView_);
  }
  const AppLocalizations& texts = KitLocalizations::current();
  setKitText(retry_, texts.prototypeRetry());
  retry_->setAccessibleName(texts.prototypeRetry());
  setKitText(failureText_, appFailureMessage(texts, std::move(failure)));
  stack_->setCurrentWidget(failedView_);
}

void ServerLoadState::setLoad(bool ready, bool failed, std::exception_ptr failure) {
  view_ = serverLoadView(ready, failed);
  switch (view_) {
    case ServerLoadView::loading: stack_->setCurrentWidget(loading_); break;
    case ServerLoadView::failed: showFailure(std::move(failure)); break;
    case ServerLoadView::content:
      if (child_) stack_->setCurrentWidget(child_);
      break;
  }
}

}  // namespace tovik
