/*
 * Draws the splash from the controller's state: a busy bar while an attempt runs, or a failure
 * block with the message and a retry button. The constructor builds both parts up front with the
 * failure block hidden, then hands a new controller to the host. render() reads the held state,
 * shows one part or the other and calls go_ when a different route has appeared. The retry button
 * only starts another attempt; what is visible changes through the state.
 */
#include "pages/launch/splash/splash_page.h"

#include <QVBoxLayout>

#include "pages/main/app_language.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

SplashPage::SplashPage(SplashController::Bootstrap bootstrap, SplashController::ShowMainWindow showMainWindow,
                       std::function<void(const QString&)> go, QWidget* parent)
    : PageHost(parent), go_(std::move(go)) {
  setObjectName(QStringLiteral("splash"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addStretch(1);
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("splash-progress"));
  // An equal minimum and maximum make the bar a busy indicator without a percentage.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setMaximumWidth(160);
  layout->addWidget(progress_, 0, Qt::AlignCenter);

  failure_ = new QWidget;
  auto* column = new QVBoxLayout(failure_);
  column->setContentsMargins(0, 0, 0, 0);
  message_ = new QLabel;
  message_->setObjectName(QStringLiteral("splash-error"));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setTextStyle(message_, TextToken::serverBody);
  setColorRole(message_, ColorRole::foreground);
  column->addWidget(message_);
  retry_ = new QPushButton;
  retry_->setObjectName(QStringLiteral("splash-retry"));
  setVariant(retry_, ButtonVariant::text);
  column->addWidget(retry_, 0, Qt::AlignCenter);
  layout->addWidget(failure_);
  layout->addStretch(1);
  failure_->hide();

  // holder() is called on a click, not here, so this connection can precede host() below.
  connect(retry_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Retry the launch"), holder().retry()); });
  // Comes after the widgets are made, since render() uses them without a null check.
  host(std::make_unique<SplashController>(std::move(bootstrap), std::move(showMainWindow)));
}

void SplashPage::render() {
  const SplashPageState previous = shown_;
  shown_ = holder().state();
  const auto& l10n = AppLanguage::instance().l10n();
  progress_->setVisible(!shown_.failed);
  failure_->setVisible(shown_.failed);
  if (shown_.failed) {
    setKitText(message_, appFailureMessage(l10n, shown_.error));
    setKitText(retry_, l10n.prototypeRetry());
  }
  // Only a new route navigates: two attempts that both succeed go there once.
  if (shown_.route && shown_.route != previous.route && go_) go_(*shown_.route);
}

}  // namespace tovik
