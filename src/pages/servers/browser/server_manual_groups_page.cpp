/*
 * Builds a scrolling page that lists the manual groups under four buttons, and keeps it in step
 * with the servers controller. The constructor makes the widgets once; `render` then refreshes the
 * built groups, renews the button texts and hands the lazy list a new row count and callbacks.
 * Rows come from `makeRow` blank and get their group in `bindRow`, which stores the group's id on
 * the row. Presses look the group up again by that id, so a row never holds a pointer into groups
 * that a refresh may replace. Work started by a press goes through `launch`.
 */
#include "pages/servers/browser/server_manual_groups_page.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "pages/servers/browser/browser_actions.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/browser_layout.h"
#include "pages/servers/browser/server_sort_controls.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/end_flow_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/color_manager.h"

namespace tovik {

ServerManualGroupsPage::ServerManualGroupsPage(ServerManualGroupsParams params, QWidget* parent)
    : QWidget(parent), params_(params) {
  setObjectName(QStringLiteral("server-manual-groups-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  ServersController& controller = *params_.servers;
  // Made before the first `render`, which refreshes it and reads its groups. The page is its
  // parent and so deletes it.
  groups_ = new BrowserGroups(controller, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  appBar_ = new PageAppBar(QString());
  column->addWidget(appBar_);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  body_ = new QVBoxLayout(inner);
  body_->setSpacing(16);
  auto* buttons = new QWidget;
  auto* flow = new EndFlowLayout(8, true, buttons);
  newGroup_ = new QPushButton;
  newGroup_->setObjectName(QStringLiteral("manual-groups-new"));
  order_ = new ManualGroupOrderButton(controller, true);
  automatic_ = new QPushButton;
  automatic_->setObjectName(QStringLiteral("manual-groups-automatic"));
  setVariant(automatic_, ButtonVariant::outline);
  manual_ = new QPushButton;
  manual_->setObjectName(QStringLiteral("manual-groups-manual-additions"));
  setVariant(manual_, ButtonVariant::outline);
  flow->addWidget(newGroup_);
  flow->addWidget(order_);
  flow->addWidget(automatic_);
  flow->addWidget(manual_);
  body_->addWidget(buttons);
  // The groups: a lazy row list whose rows show each state in place.
  const AppLocalizations& texts = controller.texts();
  empty_ = kitLabel(texts.manualGroupEmpty(), TextToken::serverGroupDetail, ColorRole::mutedForeground);
  empty_->setObjectName(QStringLiteral("manual-groups-empty"));
  empty_->setContentsMargins(16, 14, 16, 14);
  empty_->setWordWrap(true);
  list_ = new LazyRowList;
  list_->setObjectName(QStringLiteral("manual-groups-rows"));
  SectionView::Options section;
  section.title = texts.manualGroupsTitle();
  section.subtitle = texts.manualGroupsUngroupedFirst();
  section_ = new SettingSection(section, {empty_, list_});
  body_->addWidget(section_);
  body_->addStretch();
  scroll->setWidget(new ResponsiveContent(inner, 1120, 840));
  column->addWidget(scroll, 1);

  connect(newGroup_, &QPushButton::clicked, this,
          [this] { launch(this, QStringLiteral("New group"), createGroup(*params_.servers)); });
  connect(automatic_, &QPushButton::clicked, this,
          [this] { launch(this, QStringLiteral("Automatic selection"), params_.servers->choose(ServerSelection{})); });
  // Source 0 selects the manual additions as a whole, whatever groups they are in.
  connect(manual_, &QPushButton::clicked, this, [this] {
    launch(this, QStringLiteral("Manual additions"), params_.servers->choose(ServerSelection::source(0)));
  });
  // A controller change and a change of the built groups both lead to a full `render`, so the
  // buttons and the rows are drawn from the same state.
  connect(params_.servers, &PageCubitBase::stateChanged, this, [this] { render(); });
  connect(groups_, &BrowserGroups::changed, this, [this] { render(); });
  // The signals connected above only report later changes, so the first content has to be drawn
  // here.
  render();
}

// The side margin follows the width of the whole window, not of this page, which may be only a
// part of it. It is set here alone and so follows each resize of the page.
void ServerManualGroupsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int side = manualGroupsSideMargin(window()->width());
  body_->setContentsMargins(side, 16, side, 24);
}

void ServerManualGroupsPage::render() {
  ServersController& controller = *params_.servers;
  // The refresh comes first because the loop below stores positions in the built groups, and
  // positions taken before a refresh could point at other groups after it.
  groups_->refresh();
  const AppLocalizations& texts = controller.texts();
  appBar_->setTitle(texts.manualGroupsTitle());
  setKitText(newGroup_, texts.manualGroupNew());
  newGroup_->setAccessibleName(texts.manualGroupNew());
  order_->render();
  setKitText(automatic_, texts.prototypeAutomaticSelection());
  automatic_->setAccessibleName(texts.prototypeAutomaticSelection());
  setKitText(manual_, texts.prototypeManualAdditions());
  manual_->setAccessibleName(texts.prototypeManualAdditions());

  // Keeps the positions of the manual groups in the full list. With all = [manual, subscription,
  // manual], `shown_` becomes {0, 2}: the list gets two rows, and row 1 binds `all()[2]`. Without
  // manual groups the count is 0 and the empty note shows.
  shown_.clear();
  const std::vector<ServerGroup>& all = groups_->all();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].manual()) shown_.push_back(i);
  }
  empty_->setVisible(shown_.empty());
  LazyRows rows;
  rows.count = static_cast<int>(shown_.size());
  rows.create = [this](int) { return makeRow(); };
  // Looks the group up at bind time through `shown_`, so the callback holds no reference to a
  // group. The cast relies on `rows.create` making nothing but `SettingRow` widgets.
  rows.bind = [this](QWidget* widget, int index) {
    bindRow(static_cast<SettingRow*>(widget), groups_->all()[shown_[static_cast<std::size_t>(index)]]);
  };
  rows.estimatedHeight = 56;
  list_->setRows(std::move(rows));
}

// Makes a row without a group; the index the list passes is not used. Title, count and id arrive
// in `bindRow`, which may give the same widget another group later, so nothing made here may
// depend on a certain group.
QWidget* ServerManualGroupsPage::makeRow() {
  auto* icon = new QLabel;
  icon->setFixedSize(20, 20);
  icon->setPixmap(kitGlyph(KitGlyph::folder, 18, ColorManager::instance().palette().primary, devicePixelRatioF()));
  auto* more = new QToolButton;
  more->setAutoRaise(true);
  more->setFixedSize(36, 36);
  more->setIconSize(QSize(18, 18));
  more->setIcon(kitThemeIcon(KitGlyph::more, &AppPalette::mutedForeground));
  SettingRow::Options options;
  options.subtitle = QString();
  options.leading = icon;
  options.trailing = more;
  auto* row = new SettingRow(options);
  // The row and its button act on the group the row shows when pressed.
  row->setOnTap([this, row] {
    // The id is read when the row is pressed, not when the handler is set. If the group has gone
    // since the row was bound, `find` gives null and the press does nothing.
    if (const ServerGroup* group = groups_->find(row->property("manualGroupId").toString())) {
      launch(this, QStringLiteral("Open group"), params_.servers->browse(*group, narrowWindow(window()->width())));
    }
  });
  connect(more, &QToolButton::clicked, this, [this, row] {
    const ServerGroup* group = groups_->find(row->property("manualGroupId").toString());
    if (!group) return;
    // A copy, because the menu's coroutine can still be suspended when `render` refreshes the
    // groups, and `group` points into them.
    const ServerGroup chosen = *group;
    launch(this, QStringLiteral("Group actions"),
           [this, chosen]() -> QCoro::Task<void> { co_await openGroupMenu(*params_.servers, chosen, false); });
  });
  return row;
}

void ServerManualGroupsPage::bindRow(SettingRow* row, const ServerGroup& group) {
  ServersController& controller = *params_.servers;
  const AppLocalizations& texts = controller.texts();
  // The press handlers in `makeRow` find their group by this property, so it must be set on every
  // bind.
  row->setProperty("manualGroupId", group.id);
  row->setObjectName(QStringLiteral("manual-groups-row-") + group.id);
  row->setTitle(group.name);
  row->setSubtitle(texts.prototypeServerCount(static_cast<qint64>(group.rows.size())));
  // Finds the button by its type, as the row keeps no pointer to it. A second `QToolButton` inside
  // the row would make this lookup ambiguous.
  auto* more = row->findChild<QToolButton*>();
  // A manual group without an id of its own, such as the ungrouped servers, has no actions menu.
  // The visibility is set both ways because the row may have shown another kind of group before.
  more->setVisible(group.manualGroupId.has_value());
  more->setObjectName(QStringLiteral("manual-groups-more-") + group.id);
  const QString tip = texts.prototypeMoreActions() + QStringLiteral(": ") + group.name;
  setKitToolTip(more, texts.prototypeMoreActions() + QStringLiteral(": ") + isolatedRun(group.name));
  more->setAccessibleName(tip);
  // With nothing pending the button is enabled without asking about the group. With something
  // pending it is disabled only if this group is busy, so the other groups keep their actions.
  more->setEnabled(controller.state().pending.empty() || !controller.manualGroupBusy(group));
}

}  // namespace tovik
