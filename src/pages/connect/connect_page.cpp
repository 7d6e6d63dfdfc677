#include "pages/connect/connect_page.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "pages/servers/servers_controller.h"
#include "service/connect/view/connection_failure.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {

QLabel* label(const QString& objectName, const QString& textStyle, const QString& colorRole) {
  auto* l = new QLabel;
  l->setObjectName(objectName);
  l->setProperty("textStyle", textStyle);
  l->setProperty("colorRole", colorRole);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

}  // namespace

ConnectPage::ConnectPage(AppDatabase& database, ConnectionCoordinator& coordinator, PreferencesKey& preferences,
                         AppEventBus* bus, ConnectButton::Clock now)
    : bus_(bus) {
  setObjectName(QStringLiteral("connect-page"));
  setProperty("kitRole", QStringLiteral("page"));
  setAttribute(Qt::WA_StyledBackground, true);
  auto connectHolder = std::make_unique<ConnectController>(database, coordinator, bus, ui());
  auto servers = std::make_unique<ServersController>(database, coordinator, preferences, bus, ui());
  servers_ = servers.get();

  stack_ = new QStackedLayout(this);
  loading_ = label(QStringLiteral("connect-loading"), QStringLiteral("supporting"), QStringLiteral("mutedForeground"));
  failedView_ = new QWidget;
  auto* failedColumn = new QVBoxLayout(failedView_);
  auto* retry = new QPushButton;
  retry->setObjectName(QStringLiteral("connect-retry"));
  failedColumn->addStretch();
  failedColumn->addWidget(retry, 0, Qt::AlignCenter);
  failedColumn->addStretch();

  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(24, 24, 24, 24);
  title_ = label(QStringLiteral("connect-title"), QStringLiteral("brandTitle"), QStringLiteral("foreground"));
  column->addWidget(title_);
  column->addStretch();
  button_ = new ConnectButton(nullptr, std::move(now));
  column->addWidget(button_, 0, Qt::AlignCenter);
  failureNote_ = new QWidget;
  auto* note = new QVBoxLayout(failureNote_);
  note->setContentsMargins(0, 0, 0, 0);
  failureTitle_ = label(QStringLiteral("connect-failure-title"), QStringLiteral("connectStatusTitle"),
                        QStringLiteral("destructive"));
  failureText_ = label(QStringLiteral("connect-failure-text"), QStringLiteral("connectStatusDetail"),
                       QStringLiteral("mutedForeground"));
  failureText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  failureReset_ = label(QStringLiteral("connect-failure-reset"), QStringLiteral("metadata"),
                        QStringLiteral("mutedForeground"));
  note->addWidget(failureTitle_);
  note->addWidget(failureText_);
  note->addWidget(failureReset_);
  column->addSpacing(18);
  column->addWidget(failureNote_);
  column->addStretch();

  stack_->addWidget(loading_);
  stack_->addWidget(failedView_);
  stack_->addWidget(content_);

  connect(button_, &ConnectButton::pressed, this, [this] { press(); });
  connect(retry, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Retry"), holder().initialize()); });
  connect(servers_, &PageCubitBase::stateChanged, this, [this] { render(); });
  if (bus_) connect(bus_, &AppEventBus::stateChanged, this, [this] { render(); });

  connectHolder->adopt(std::move(servers));
  host(std::move(connectHolder));
  // Both load once the page exists; neither is awaited.
  launch(QStringLiteral("Load the connection"), holder().initialize());
  launch(QStringLiteral("Load the servers"), servers_->initialize());
}

void ConnectPage::press() {
  const ConnectPress press = button_->status().press;
  if (press == ConnectPress::addServers) {
    launch(QStringLiteral("Add servers"), servers_->addServers());
  } else if (press == ConnectPress::connectionAction) {
    launch(QStringLiteral("Connection"), holder().connectionAction());
  }
}

void ConnectPage::render() {
  const ConnectPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  static_cast<QLabel*>(loading_)->setText(texts.prototypePleaseWait());
  loading_->setAccessibleName(texts.prototypePleaseWait());
  auto* retry = failedView_->findChild<QPushButton*>(QStringLiteral("connect-retry"));
  retry->setText(texts.prototypeRetry());
  retry->setAccessibleName(texts.prototypeRetry());
  stack_->setCurrentWidget(s.failed ? failedView_ : s.ready ? content_ : loading_);

  const bool hasSources = !s.catalog.sources().empty();
  title_->setText(hasSources ? holder().activeProfileTitle().value_or(texts.prototypeConnect()) : QStringLiteral("Tovik"));

  const bool noServers = servers_ && noSelectableServers(servers_->state());
  const ConnectButtonStatus status =
      connectButtonStatus(texts, s.connectionView, s.pendingChange, noServers, holder().homeServerName());
  const int scale = bus_ ? bus_->state().connectButtonScale : 100;
  const bool wide = wideConnectLayout(window() ? window()->width() : width());
  button_->setLayout(scale, wide);
  button_->setStatus(status);

  failureNote_->setVisible(status.failedNotConnected);
  if (status.failedNotConnected) {
    failureTitle_->setText(QStringLiteral("⚠ ") + texts.prototypeConnectionFailed());
    failureTitle_->setProperty("textStyle", wide ? QStringLiteral("connectDesktopStatusTitle") : QStringLiteral("connectStatusTitle"));
    failureText_->setText(connectionFailureMessage(texts, s.connectionView.error, s.connectionView.issue, std::nullopt,
                                                   s.connectionView.permission));
    const bool reset = s.connectionView.issue && *s.connectionView.issue == "selectionReset";
    failureReset_->setVisible(reset);
    failureReset_->setText(texts.prototypeNameActive(texts.prototypeAutomaticSelection()));
  }
}

void ConnectPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  holder().setPageVisible(true);
}

void ConnectPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  holder().setPageVisible(false);
}

void ConnectPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  render();
}

}  // namespace tovik
