#include "pages/servers/browser/server_group_page.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/browser_layout.h"
#include "pages/servers/browser/server_group_view.h"
#include "pages/servers/browser/server_sort_controls.h"
#include "pages/servers/rows/lazy_server_list.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/widget_page_ui.h"
#include "pages/theme/color_manager.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

ServerGroupPage::ServerGroupPage(ServerGroupParams params, AppEventBus* bus, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("server-group-page"));
  ui_ = std::make_unique<WidgetPageUi>(this);
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  ServersController& controller = *params_.controller;
  groups_ = new BrowserGroups(controller, this);
  clear_ = new QToolButton;
  clear_->setObjectName(QStringLiteral("server-group-clear-search"));
  clear_->setAutoRaise(true);
  clear_->setFixedSize(38, 38);
  clear_->setIcon(kitIcon(KitGlyph::close, 16, ColorManager::instance().palette().foreground));
  sort_ = new ServerSortButton(controller);
  auto* activity = new AppActivityIndicator(false, true);
  appBar_ = new PageAppBar(QString(), {clear_, sort_, activity});
  column->addWidget(appBar_);
  // The group's card is made in its frame: a widget moved to another parent is styled again with
  // everything inside it.
  auto* content = new ResponsiveContent(nullptr, 1120, 840, this);
  column->addWidget(content, 1);
  // The card is not shown before its group is known: its header is made in the idle turns after
  // the first frame, not in the turn that draws it.
  view_ = new ServerGroupView(controller, true, false, bus, content, true);
  content->setChild(view_);
  missing_ = kitLabel(QString(), TextToken::serverGroupDetail, ColorRole::mutedForeground);
  missing_->setObjectName(QStringLiteral("server-group-missing"));
  missing_->setAlignment(Qt::AlignCenter);
  column->addWidget(missing_, 1);

  // Emptying the holder's search text also empties the browser's field, which follows it.
  connect(clear_, &QToolButton::clicked, this, [this] { params_.controller->searchChanged(QString()); });
  connect(view_, &ServerGroupView::groupClosed, this, [this] { ui_->pop(); });
  connect(params_.controller, &PageCubitBase::stateChanged, this, [this] { render(); });
  connect(groups_, &BrowserGroups::changed, this, [this] { render(); });
  connect(view_->list(), &LazyServerList::rowsMadeAhead, this, [this] { render(); });
  if (bus) connect(bus, &AppEventBus::stateChanged, this, [this] { render(); });
  // The card's header, a part in each idle turn, then the rows of the first screen (the header's
  // widgets come first in the keyboard's order), while the groups are built off the UI thread.
  view_->list()->makeRowsAhead([view = view_] { return view->prepareStep(); });
  render();
}

ServerGroupPage::~ServerGroupPage() = default;

void ServerGroupPage::render() {
  ServersController& controller = *params_.controller;
  groups_->refresh();
  const AppLocalizations& texts = controller.texts();
  const std::shared_ptr<const BrowserGroupSet> set = groups_->set();
  const ServerGroup* group = nullptr;
  for (const ServerGroup& candidate : set->all()) {
    if (candidate.id == params_.groupId) group = &candidate;
  }
  // The group waits for the rows of its first screen still being made ahead (a few more idle
  // turns), as the page waits for its first build rather than calling the group gone: shown at
  // once, it would be drawn without its rows.
  if (group && view_->list()->makingRowsAhead()) group = nullptr;
  const bool known = group != nullptr || (groups_->current() && !view_->list()->makingRowsAhead());
  appBar_->setTitle(group ? group->name : texts.prototypeServers());
  appBar_->titleLabel()->setWordWrap(false);
  const bool searching = !controller.state().serverSearchQuery.trimmed().isEmpty();
  clear_->setVisible(searching);
  setKitToolTip(clear_, texts.prototypeClear());
  clear_->setAccessibleName(texts.prototypeClear());
  sort_->render();
  setKitText(missing_, texts.prototypeNoServersYet());
  missing_->setVisible(known && !group);
  view_->parentWidget()->setVisible(group != nullptr);
  // The page lists every row of its group, so the card is given the unfiltered rows.
  if (group) {
    view_->show(set, group, narrowWindow(window()->width()), set->factsOf(group->id));
  } else {
    view_->show(set, nullptr, narrowWindow(window()->width()));
  }
}

}  // namespace tovik
