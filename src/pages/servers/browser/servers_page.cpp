#include "pages/servers/browser/servers_page.h"

#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/servers/browser/browser_actions.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/server_browser.h"
#include "pages/servers/browser/server_group_view.h"
#include "pages/servers/details/server_detail_actions.h"
#include "pages/servers/rows/lazy_server_list.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/server_dialogs.h"
#include "pages/servers/server_load_state.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {

QToolButton* barIcon(const QString& objectName, const QIcon& icon) {
  auto* button = new QToolButton;
  button->setObjectName(objectName);
  button->setIcon(icon);
  button->setFixedSize(38, 38);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

ServersPage::ServersPage(ServersPageServices services, QWidget* parent) : PageHost(parent), bus_(services.bus) {
  setObjectName(QStringLiteral("servers-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  ServersServices serversServices;
  serversServices.subscriptions = services.subscriptions;
  serversServices.ping = services.ping;
  serversServices.dialogs = services.dialogs ? *services.dialogs : widgetServerDialogs(this);
  auto controller = std::make_unique<ServersController>(*services.database, *services.coordinator,
                                                        *services.preferences, bus_, ui(), std::move(serversServices));
  ServersController* made = controller.get();
  made->setDetailActions(serverDetailActions(*made));
  groups_ = new BrowserGroups(*made, this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  sourcesIcon_ =
      barIcon(QStringLiteral("servers-sources"), kitThemeIcon(KitGlyph::refresh, &AppPalette::iconForeground));
  // While routing data or subscriptions download, a progress indicator stands in the icon's place.
  sourcesActivity_ = new ButtonProgressIndicator(16, sourcesIcon_);
  sourcesActivity_->setGeometry(11, 11, 16, 16);
  sourcesActivity_->hide();
  newGroup_ = barIcon(QStringLiteral("servers-new-group"), kitThemeIcon(KitGlyph::folder, &AppPalette::foreground));
  sourcesButton_ = new IconProgressButton(kitTextIcon(KitGlyph::refresh), QString());
  sourcesButton_->setObjectName(QStringLiteral("servers-sources-button"));
  setVariant(sourcesButton_, ButtonVariant::outline);
  addButton_ = new QPushButton;
  addButton_->setObjectName(QStringLiteral("servers-add"));
  addButton_->setIcon(kitIcon(KitGlyph::plus, 16, ColorManager::instance().palette().primaryForeground));
  addIcon_ = barIcon(QStringLiteral("servers-add"), kitThemeIcon(KitGlyph::plus, &AppPalette::primary));
  appBar_ = new PageAppBar(QString(), {sourcesIcon_, newGroup_, sourcesButton_, addButton_, addIcon_});
  column->addWidget(appBar_);

  load_ = new ServerLoadState(
      nullptr, [this] { launch(QStringLiteral("Load the servers"), holder().initialize()); }, this);
  column->addWidget(load_, 1);

  auto sources = [this] { launch(QStringLiteral("Updates and sources"), openSources(holder())); };
  auto add = [this] { launch(QStringLiteral("Add servers"), holder().addServers()); };
  connect(sourcesIcon_, &QToolButton::clicked, this, sources);
  connect(sourcesButton_, &QPushButton::clicked, this, sources);
  connect(newGroup_, &QToolButton::clicked, this,
          [this] { launch(QStringLiteral("New group"), createGroup(holder())); });
  connect(addButton_, &QPushButton::clicked, this, add);
  connect(addIcon_, &QToolButton::clicked, this, add);
  connect(groups_, &BrowserGroups::changed, this, [this] { browser().render(); });
  if (bus_) connect(bus_, &AppEventBus::stateChanged, this, [this] { render(); });

  host(std::move(controller));
  // The browser is made in the turn after the first frame (the bar and the loading frame), and
  // the servers are loaded in the turn after that, while the page still exists: the browser is
  // most of the page, and making and styling it with the rest held up the window for one long turn.
  QTimer::singleShot(0, this, [this] {
    browser();
    QTimer::singleShot(0, this, [this] { launch(QStringLiteral("Load the servers"), holder().initialize()); });
  });
}

ServersPage::~ServersPage() = default;

ServerBrowser& ServersPage::browser() {
  if (!browser_) {
    // The frames first, then the browser made in its place: a widget moved to another parent is
    // styled again with everything inside it.
    auto* content = new ResponsiveContent(nullptr, 1120, 840, load_);
    load_->setChild(content);
    browser_ = new ServerBrowser(holder(), *groups_, bus_, content);
    content->setChild(browser_);
    // Styled now, in this turn, not in the one that shows the servers; the rows of the group
    // card's first screen and the group rows of the list beside it are made in the idle turns
    // while the servers load.
    content->ensurePolished();
    browser_->groupView()->list()->makeRowsAhead();
    browser_->list()->makeRowsAhead();
  }
  return *browser_;
}

void ServersPage::renderBar() {
  const ServersPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  const bool empty = s.ready && !s.failed && s.catalog.servers().empty() && s.catalog.manualGroups().empty();
  const ServersBarActions actions = serversBarActions(window()->width(), empty);
  shownActions_ = actions;
  appBar_->setTitle(texts.prototypeServers());
  const bool downloading = bus_ && bus_->state().downloading;
  sourcesIcon_->setVisible(actions.sourcesIcon);
  sourcesIcon_->setIcon(downloading ? QIcon() : kitThemeIcon(KitGlyph::refresh, &AppPalette::iconForeground));
  sourcesActivity_->setVisible(downloading);
  setKitToolTip(sourcesIcon_, texts.prototypeUpdatesAndSources());
  sourcesIcon_->setAccessibleName(texts.prototypeUpdatesAndSources());
  newGroup_->setVisible(actions.newGroup);
  setKitToolTip(newGroup_, texts.manualGroupNew());
  newGroup_->setAccessibleName(texts.manualGroupNew());
  sourcesButton_->setVisible(actions.sourcesButton);
  sourcesButton_->setLabel(texts.prototypeUpdatesAndSources());
  sourcesButton_->setBusy(downloading);
  sourcesButton_->setAccessibleName(texts.prototypeUpdatesAndSources());
  addButton_->setVisible(actions.addButton);
  setKitText(addButton_, texts.prototypeAddServer());
  addButton_->setAccessibleName(texts.prototypeAddServer());
  addIcon_->setVisible(actions.addIcon);
  setKitToolTip(addIcon_, texts.prototypeAddServers());
  addIcon_->setAccessibleName(texts.prototypeAddServers());
}

void ServersPage::render() {
  const ServersPageState& s = holder().state();
  renderBar();
  load_->setLoad(s.ready, s.failed, s.failure);
  if (s.ready && !s.failed) browser().render();
}

void ServersPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  renderBar();
}

}  // namespace tovik
