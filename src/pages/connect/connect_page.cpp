/*
 * Builds the connect page and redraws it from the state of two holders: the connect holder, which
 * the page hosts, and the servers holder it adopts. Input goes one way and drawing the other:
 * presses launch coroutines on a holder, the holder's state changes, and render() sets the texts,
 * icons, button and failure note again from that state. Changes of the servers, the event bus and
 * the provider's colours lead to the same render(), which therefore has to be cheap to repeat.
 * Showing and hiding the page tells the connect holder whether live traffic is being watched.
 */
#include "pages/connect/connect_page.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <tuple>

#include "core/desktop_window/product_mark.h"
#include "pages/connect/connect_dialogs.h"
#include "pages/connect/home_server_list.h"
#include "pages/servers/details/server_detail_actions.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/server_dialogs.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_glyph_view.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"
#include "service/connect/view/connection_failure.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

QColor toolbarInk(const ZoroColors& brand, const AppPalette& palette, const QColor& fallback) {
  return brand.ink(ZoroColorRole::topBarButtonsColor, fallback, {palette.muted}, 3.0);
}

namespace {

QLabel* label(const QString& objectName, TextToken textStyle, ColorRole colorRole) {
  auto* l = new QLabel;
  l->setObjectName(objectName);
  setTextRoles(l, textStyle, colorRole);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

// A round dense action of the app bar: 38 px with a 17-pixel glyph. Its press is connected by
// the page.
CircleAction* barAction(const QString& objectName, KitGlyph glyph, QColor AppPalette::*role) {
  auto* button = new CircleAction(kitThemeIcon(glyph, role), QString(), 38, 17, false, [] {});
  button->setObjectName(objectName);
  return button;
}

}  // namespace

// Holders come first, because the list and the detail actions take the servers holder by
// reference; then the widgets, then the signals, and last the hand-over to host() and the first
// loads, which go through holder().
ConnectPage::ConnectPage(ConnectPageServices services, QWidget* parent) : PageHost(parent), bus_(services.bus) {
  setObjectName(QStringLiteral("connect-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  ConnectController::Dependencies connectDeps;
  connectDeps.now = services.now;
  auto connectHolder = std::make_unique<ConnectController>(*services.database, *services.coordinator, bus_, ui(),
                                                           std::move(connectDeps));
  ServersServices serversServices;
  serversServices.subscriptions = services.subscriptions;
  serversServices.ping = services.ping;
  // Given dialogs are used as they are. Otherwise the widget ones serve, with the destructive
  // question replaced by this folder's dialog.
  if (services.dialogs) {
    serversServices.dialogs = *services.dialogs;
  } else {
    serversServices.dialogs = widgetServerDialogs(this);
    QPointer<QWidget> page(this);
    serversServices.dialogs.confirmDestructive = [page](DestructiveConfirmation c) -> QCoro::Task<bool> {
      // The question can be asked after the page is gone; the QPointer is then null and the answer
      // is no.
      if (!page) co_return false;
      co_return co_await showDestructiveConfirmationDialog(page, c.title, c.message, c.warning, c.confirmLabel);
    };
  }
  auto servers = std::make_unique<ServersController>(*services.database, *services.coordinator, *services.preferences,
                                                     bus_, ui(), std::move(serversServices));
  // A plain pointer for the page's use; the connect holder takes ownership in adopt() below, and
  // the object itself stays where it is.
  servers_ = servers.get();
  servers_->setDetailActions(serverDetailActions(*servers_));

  // Every container joins its place in the page before it is filled: a widget moved under a new
  // parent is styled again with everything inside it, so a page built apart and moved in at the
  // end was styled two and three times over before its first frame.
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  auto* titleBox = new QWidget;
  auto* titleRow = new QHBoxLayout(titleBox);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(10);
  addServer_ = barAction(QStringLiteral("connect-add-server"), KitGlyph::plus, &AppPalette::primary);
  settings_ = barAction(QStringLiteral("connect-settings"), KitGlyph::settings, &AppPalette::mutedForeground);
  appBar_ = new PageAppBar(QString(), {addServer_, settings_}, nullptr, titleBox, this);
  page->addWidget(appBar_);
  mark_ = new QLabel(titleBox);
  mark_->setObjectName(QStringLiteral("connect-mark"));
  mark_->setFixedSize(32, 32);
  mark_->setAccessibleName(QString());
  title_ = new QLabel(titleBox);
  title_->setObjectName(QStringLiteral("connect-title"));
  setTextRoles(title_, TextToken::brandTitle, ColorRole::foreground);
  titleRow->addWidget(mark_);
  titleRow->addWidget(title_);

  auto* body = new QWidget(this);
  page->addWidget(body, 1);
  stack_ = new QStackedLayout(body);
  loading_ = new ButtonProgressIndicator(24, body);
  stack_->addWidget(loading_);
  failedView_ = new QWidget(body);
  stack_->addWidget(failedView_);
  auto* failedColumn = new QVBoxLayout(failedView_);
  auto* retry = new QPushButton(failedView_);
  retry->setObjectName(QStringLiteral("connect-retry"));
  failedColumn->addStretch();
  failedColumn->addWidget(retry, 0, Qt::AlignCenter);
  failedColumn->addStretch();

  content_ = new QScrollArea(body);
  stack_->addWidget(content_);
  content_->setObjectName(QStringLiteral("connect-scroll"));
  content_->setWidgetResizable(true);
  content_->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  inner->setObjectName(QStringLiteral("connect-body"));
  content_->setWidget(inner);
  // Has to follow setWidget(), which turns the fill on. With both fills off, the background drawn
  // in paintEvent() shows through the scroll area.
  inner->setAutoFillBackground(false);
  content_->viewport()->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(16, 24, 16, 24);
  column->setSpacing(0);
  button_ = new ConnectButton(inner, services.now);
  column->addWidget(button_, 0, Qt::AlignHCenter);
  failureNote_ = new QWidget(inner);
  column->addWidget(failureNote_);
  auto* note = new QVBoxLayout(failureNote_);
  note->setContentsMargins(0, 18, 0, 0);
  // The warning sign before the title, centred with it.
  auto* heading = new QHBoxLayout;
  note->addLayout(heading);
  heading->setSpacing(6);
  heading->addStretch(1);
  heading->addWidget(new KitGlyphView(KitGlyph::warning, 18, &AppPalette::destructive, failureNote_), 0,
                     Qt::AlignVCenter);
  failureTitle_ = label(QStringLiteral("connect-failure-title"), TextToken::connectStatusTitle, ColorRole::destructive);
  heading->addWidget(failureTitle_);
  heading->addStretch(1);
  failureText_ =
      label(QStringLiteral("connect-failure-text"), TextToken::connectStatusDetail, ColorRole::mutedForeground);
  // Selectable, so that a user can copy the reason for a failure.
  failureText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  note->addWidget(failureText_);
  failureReset_ = label(QStringLiteral("connect-failure-reset"), TextToken::metadata, ColorRole::mutedForeground);
  note->addWidget(failureReset_);
  column->addSpacing(24);
  ServersController* serversHolder = servers_;
  // Taken before the unique_ptr is moved into host(); the move changes the owner, not the address,
  // so the lambda's pointer stays good.
  ConnectController* connectHolderPtr = connectHolder.get();
  std::function<QCoro::Task<void>()> connectAction = [connectHolderPtr]() -> QCoro::Task<void> {
    co_await connectHolderPtr->connectionAction();
  };
  // Centred, at most 1,120 px wide.
  auto* centred = new QHBoxLayout;
  column->addLayout(centred);
  // The details pages a subscription's "More actions" opens run this page's servers holder.
  homeList_ =
      new HomeServerList(*serversHolder, connectAction, bus_, serverDetailActions(*serversHolder), services.now, inner);
  homeList_->setMaximumWidth(1120);
  // The list has the only stretch factor, so it takes the width up to its maximum and the two
  // spacers share the rest: of 1,368 px, 1,120 go to the list and 124 to each side.
  centred->addStretch();
  centred->addWidget(homeList_, 100);
  centred->addStretch();
  column->addStretch();

  connect(button_, &ConnectButton::pressed, this, [this] { press(); });
  connect(retry, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Retry"), holder().initialize()); });
  connect(addServer_, &QToolButton::clicked, this,
          [this] { launch(QStringLiteral("Add servers"), servers_->addServers()); });
  connect(settings_, &QToolButton::clicked, this, [this] {
    launch(QStringLiteral("Settings"), [this]() -> QCoro::Task<void> {
      co_await ui().push(pageRoute<std::monostate>(AppPageDestination::settings), std::monostate{});
    });
  });
  auto* refresh = new QShortcut(QKeySequence::Refresh, this);
  connect(refresh, &QShortcut::activated, this,
          [this] { launch(QStringLiteral("Refresh subscriptions"), servers_->refreshAllSources()); });
  // The servers holder is not the hosted one, so its changes are wired by hand. They matter to the
  // button as well, whose add mode depends on whether a server can be chosen.
  connect(servers_, &PageCubitBase::stateChanged, this, [this] {
    render();
    homeList_->render();
  });
  // Without a bus the page still works: the button keeps 100 % and the mark is the product's own.
  if (bus_) {
    connect(bus_, &AppEventBus::stateChanged, this, [this] {
      render();
      homeList_->render();
    });
  }
  // A provider's colours change the button, the bar's actions and the cards' headers.
  connect(&ZoroAppearance::instance(), &ZoroAppearance::changed, this, [this] {
    render();
    homeList_->render();
    update();
  });

  // Adopted before hosting, so that the servers holder is closed with the connect holder from the
  // start.
  connectHolder->adopt(std::move(servers));
  host(std::move(connectHolder));
  homeList_->render();
  // Both load once the page exists; neither is awaited.
  launch(QStringLiteral("Load the connection"), holder().initialize());
  launch(QStringLiteral("Load the servers"), servers_->initialize());
}

void ConnectPage::press() {
  // Follows the status the button is showing, not a newly computed one, so a press does what its
  // label says.
  const ConnectPress press = button_->status().press;
  if (press == ConnectPress::addServers) {
    launch(QStringLiteral("Add servers"), servers_->addServers());
  } else if (press == ConnectPress::connectionAction) {
    launch(QStringLiteral("Connection"), holder().connectionAction());
  }
}

void ConnectPage::renderBarActions() {
  // The provider's top-bar colour, else the theme's (primary for Add, muted for Settings), made
  // readable on the actions' muted circles.
  const ZoroColors& brand = ZoroAppearance::instance().of();
  const AppPalette& p = ColorManager::instance().palette();
  const std::array<std::tuple<QToolButton*, KitGlyph, QColor AppPalette::*>, 2> actions{
      std::tuple{addServer_, KitGlyph::plus, &AppPalette::primary},
      std::tuple{settings_, KitGlyph::settings, &AppPalette::mutedForeground}};
  for (const auto& [button, glyph, role] : actions) {
    const std::optional<QColor> ink =
        brand.active() ? std::optional(toolbarInk(brand, p, p.*role)) : std::optional<QColor>();
    // The property remembers the last ink and saves building the icon again on each render. Unset,
    // it reads as an invalid colour, equal to QColor(), so without a provider colour the themed
    // icons from barAction() stay.
    if (button->property("ink").value<QColor>() == ink.value_or(QColor())) continue;
    button->setProperty("ink", ink.value_or(QColor()));
    button->setIcon(ink ? kitIcon(glyph, 17, *ink) : kitThemeIcon(glyph, role));
  }
}

void ConnectPage::renderTitle() {
  const ConnectPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  const bool hasSources = !s.catalog.sources().empty();
  // Three cases: no subscriptions show the app's name, a titled one shows its title, and untitled
  // ones fall back to the prototypeConnect() text.
  const std::optional<QString> profileTitle = hasSources ? holder().activeProfileTitle() : std::nullopt;
  const QString text =
      (hasSources ? profileTitle.value_or(texts.prototypeConnect()) : QStringLiteral("Tovik")).trimmed();
  // A provider's profile title is the provider's own text: one run in its own direction.
  const auto show = [this, named = profileTitle.has_value()](const QString& shown) {
    if (named) {
      setKitValue(title_, shown);
    } else {
      setKitText(title_, shown);
    }
  };
  // The words before the last blank in the foreground colour, the rest in the primary colour.
  const int split = text.lastIndexOf(QLatin1Char(' '));
  // The text is trimmed, so a blank found here has words on both sides: in "My Fast Net" it is at
  // 7, which gives "My Fast" and " Net", the blank inside the coloured run.
  if (split > 0) {
    const AppPalette& p = ColorManager::instance().palette();
    title_->setTextFormat(Qt::RichText);
    // Both halves are escaped because the title is foreign text: a "<" has to stay a character.
    // arg() fills the span alone, so a "%1" in the title is left as it is.
    show(text.left(split).toHtmlEscaped() + QStringLiteral("<span style=\"color:%1\">").arg(p.primary.name()) +
         text.mid(split).toHtmlEscaped() + QStringLiteral("</span>"));
  } else {
    // The format is set in both branches, as the label keeps the one from the last render; plain
    // text shows markup in a title literally.
    title_->setTextFormat(Qt::PlainText);
    show(text);
  }
  title_->setAccessibleName(text);
  // A render follows every change of the application's state (each latency batch among them):
  // the mark is decoded and scaled again only when its source or the pixel ratio changed.
  const QByteArray logo = hasSources && bus_ && bus_->state().brand.logo ? *bus_->state().brand.logo : QByteArray();
  const qreal ratio = devicePixelRatioF();
  // This return must stay behind the title's part, since the title can change while the logo does
  // not.
  if (markMadeFrom_ && markMadeFrom_->first == logo && markMadeFrom_->second == ratio) return;
  markMadeFrom_ = std::make_pair(logo, ratio);
  // Read as an image, not a pixmap: a pixmap read from a file stays in the pixmap cache at its
  // full size, while only the small copy is shown.
  const QSize pixels = QSize(32, 32) * ratio;
  QImage mark;
  if (!logo.isEmpty()) mark.loadFromData(logo);
  // Reached both without a logo and with bytes that do not decode.
  if (mark.isNull()) mark = productMarkImage(pixels.width());
  // Scaled in device pixels and keeping its shape: at a ratio of 1.5 the box is 48 by 48, and a
  // 200 by 100 logo becomes 48 by 24. The ratio set on the pixmap brings it back to 32 wide on
  // screen.
  QPixmap shown = QPixmap::fromImage(
      mark.size() == pixels ? mark : mark.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  shown.setDevicePixelRatio(ratio);
  mark_->setPixmap(shown);
}

void ConnectPage::render() {
  const ConnectPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  loading_->setAccessibleName(texts.prototypePleaseWait());
  auto* retry = failedView_->findChild<QPushButton*>(QStringLiteral("connect-retry"));
  setKitText(retry, texts.prototypeRetry());
  retry->setAccessibleName(texts.prototypeRetry());
  // A failure wins over ready, so a feed that breaks later also replaces the content with the
  // retry view. The cast gives the branches one common type.
  stack_->setCurrentWidget(s.failed ? failedView_ : s.ready ? static_cast<QWidget*>(content_) : loading_);
  setKitToolTip(addServer_, texts.prototypeAddServer());
  addServer_->setAccessibleName(texts.prototypeAddServer());
  setKitToolTip(settings_, texts.prototypeSettings());
  settings_->setAccessibleName(texts.prototypeSettings());
  renderBarActions();
  renderTitle();

  const bool noServers = servers_ && noSelectableServers(servers_->state());
  const ConnectButtonStatus status =
      connectButtonStatus(texts, s.connectionView, s.pendingChange, noServers, holder().homeServerName());
  const int scale = bus_ ? bus_->state().connectButtonScale : 100;
  const bool wide = wideConnectLayout(window() ? window()->width() : width());
  button_->setLayout(scale, wide);
  button_->setStatus(status);

  failureNote_->setVisible(status.failedNotConnected);
  // The note's texts are set only while it is shown; otherwise they keep their old content,
  // hidden.
  if (status.failedNotConnected) {
    failureNote_->layout()->setContentsMargins(0, wide ? 26 : 18, 0, 0);
    setKitText(failureTitle_, texts.prototypeConnectionFailed());
    setTextRoles(failureTitle_, wide ? TextToken::connectDesktopStatusTitle : TextToken::connectStatusTitle,
                 ColorRole::destructive);
    setTextRoles(failureText_, wide ? TextToken::connectDesktopStatusDetail : TextToken::connectStatusDetail,
                 ColorRole::mutedForeground);
    setKitText(failureText_, connectionFailureMessage(texts, s.connectionView.error, s.connectionView.issue,
                                                      std::nullopt, s.connectionView.permission));
    // Shown for this one issue, to say that automatic selection is now in force.
    const bool reset = s.connectionView.issue && *s.connectionView.issue == "selectionReset";
    failureReset_->setVisible(reset);
    setKitText(failureReset_, texts.prototypeNameActive(texts.prototypeAutomaticSelection()));
  }
}

void ConnectPage::paintEvent(QPaintEvent* event) {
  // The provider's page background: one colour fills, several run top to bottom; without any,
  // the canvas fades into the surface.
  const AppPalette& p = ColorManager::instance().palette();
  const QList<QColor> brand = ZoroAppearance::instance().of().backgrounds;
  QPainter painter(this);
  if (brand.size() == 1) {
    painter.fillRect(rect(), brand.front());
  } else {
    QLinearGradient fill(0, 0, 0, height());
    if (brand.isEmpty()) {
      fill.setColorAt(0, p.canvas);
      fill.setColorAt(1, lerpColor(p.canvas, Qt::black, 0.07));
    } else {
      // At least two colours here, so the divisor is not zero; three colours land at 0, 0.5 and 1.
      for (int i = 0; i < brand.size(); ++i) fill.setColorAt(double(i) / (brand.size() - 1), brand[i]);
    }
    painter.fillRect(rect(), fill);
  }
  QWidget::paintEvent(event);
}

void ConnectPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Reaches the coordinator through syncTrafficVisibility(); hideEvent() takes it back.
  holder().setPageVisible(true);
}

void ConnectPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  holder().setPageVisible(false);
}

void ConnectPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The wide layout depends on the window's width, so sizes and text roles are chosen again with
  // each resize.
  render();
}

}  // namespace tovik
