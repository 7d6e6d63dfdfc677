#include "pages/servers/browser/server_group_view.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "core/async/launch.h"
#include "pages/servers/browser/browser_actions.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/server_use_button.h"
#include "pages/servers/rows/lazy_server_list.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/usage/subscription_usage_meter.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/end_flow_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/widget_page_ui.h"
#include "pages/theme/color_manager.h"
#include "service/servers/subscription/subscription_user_info.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

GroupTestState groupTestState(bool testing, bool cancelling) {
  if (!testing) return GroupTestState::test;
  return cancelling ? GroupTestState::wait : GroupTestState::cancel;
}

bool groupArrangeShown(const ServerGroup& group) { return group.manual() && group.rows.size() >= 2; }

namespace {

// No row of the group is busy; a quick answer while nothing at all runs.
bool anyRowBusy(const ServersController& controller, const ServerGroup& group) {
  if (controller.state().pending.empty()) return false;
  for (const CoreConfigData& row : group.rows) {
    if (controller.serverBusy(row)) return true;
  }
  return false;
}

bool groupBusy(const ServersController& controller, const ServerGroup& group) {
  return !controller.state().pending.empty() && controller.manualGroupBusy(group);
}

}  // namespace

ServerGroupView::ServerGroupView(ServersController& controller, bool closeAfterDeletion, bool embedded,
                                 AppEventBus* bus, QWidget* parent)
    : QFrame(parent), controller_(controller), closeAfterDeletion_(closeAfterDeletion), embedded_(embedded), bus_(bus) {
  setObjectName(QStringLiteral("server-group-view"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(embedded ? 0 : 16, embedded ? 0 : 12, embedded ? 0 : 16, embedded ? 0 : 16);
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("server-group-card"));
  setKitRole(card, KitRole::card);
  card->setAttribute(Qt::WA_StyledBackground, true);
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(1, 1, 1, 1);
  outer->addWidget(card);

  ServerRowOptions options;
  options.showDivider = true;
  options.showMenu = true;
  list_ = new LazyServerList(controller_, options);
  list_->setObjectName(QStringLiteral("server-group-rows"));
  cardColumn->addWidget(list_);

  header_ = new QWidget;
  header_->setObjectName(QStringLiteral("server-group-header"));
  auto* headerColumn = new QVBoxLayout(header_);
  headerColumn->setContentsMargins(16, 14, 16, 14);
  headerColumn->setSpacing(12);
  headerLine_ = new QBoxLayout(QBoxLayout::LeftToRight);
  headerLine_->setSpacing(12);
  headerColumn->addLayout(headerLine_);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  auto* tile = new QLabel;
  tile->setFixedSize(48, 48);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(kitGlyph(KitGlyph::folder, 22, ColorManager::instance().palette().primary, devicePixelRatioF()));
  setKitRole(tile, KitRole::controlFrame);
  heading->addWidget(tile, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  name_ = kitLabel(QString(), TextToken::serverGroupTitle, ColorRole::foreground);
  name_->setObjectName(QStringLiteral("server-group-name"));
  summary_ = kitLabel(QString(), TextToken::serverGroupDetail, ColorRole::mutedForeground);
  summary_->setObjectName(QStringLiteral("server-group-summary"));
  hint_ = kitLabel(QString(), TextToken::serverGroupDetail, ColorRole::mutedForeground);
  hint_->setWordWrap(true);
  texts->addWidget(name_);
  texts->addWidget(summary_);
  texts->addWidget(hint_);
  heading->addLayout(texts, 1);
  headerLine_->addLayout(heading, 1);

  auto* actionsBox = new QWidget;
  auto* actions = new EndFlowLayout(8, actionsBox);
  test_ = new QPushButton;
  test_->setObjectName(QStringLiteral("server-group-test"));
  setVariant(test_, ButtonVariant::outline);
  testProgress_ = new ButtonProgressIndicator(16, test_);
  testProgress_->hide();
  arrange_ = new QPushButton;
  arrange_->setObjectName(QStringLiteral("server-group-arrange"));
  setVariant(arrange_, ButtonVariant::outline);
  use_ = new ServerUseButton(controller_, false);
  more_ = new QToolButton;
  more_->setObjectName(QStringLiteral("server-group-more"));
  more_->setAutoRaise(true);
  more_->setFixedSize(36, 36);
  more_->setText(QStringLiteral("⋯"));
  sourceMenu_ = new QToolButton;
  sourceMenu_->setObjectName(QStringLiteral("server-group-source-menu"));
  sourceMenu_->setAutoRaise(true);
  sourceMenu_->setFixedSize(36, 42);
  sourceMenu_->setText(QStringLiteral("⋮"));
  setTextRoles(sourceMenu_, TextToken::control, ColorRole::mutedForeground);
  setTextRoles(more_, TextToken::control, ColorRole::mutedForeground);
  actions->addWidget(test_);
  actions->addWidget(arrange_);
  actions->addWidget(use_);
  actions->addWidget(more_);
  actions->addWidget(sourceMenu_);
  headerLine_->addWidget(actionsBox, 1);

  usage_ = new SubscriptionUsageMeter;
  headerColumn->addWidget(usage_);
  emptyBox_ = new QWidget;
  auto* emptyColumn = new QVBoxLayout(emptyBox_);
  emptyColumn->setContentsMargins(0, 12, 0, 4);
  empty_ = kitLabel(QString(), TextToken::serverGroupDetail, ColorRole::mutedForeground);
  empty_->setObjectName(QStringLiteral("server-group-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  emptyAdd_ = new QPushButton;
  emptyAdd_->setObjectName(QStringLiteral("server-group-add"));
  setVariant(emptyAdd_, ButtonVariant::text);
  emptyColumn->addWidget(empty_);
  emptyColumn->addWidget(emptyAdd_, 0, Qt::AlignCenter);
  headerColumn->addWidget(emptyBox_);
  list_->setHeader(header_);
  list_->releaseOwner = releaseGroupSet;

  connect(test_, &QPushButton::clicked, this, [this] { pressTest(); });
  connect(arrange_, &QPushButton::clicked, this, [this] {
    if (group_) launch(this, QStringLiteral("Arrange servers"), arrangeServers(controller_, *group_));
  });
  connect(more_, &QToolButton::clicked, this, [this] {
    if (!group_) return;
    launch(this, QStringLiteral("Group actions"), [this, group = *group_]() -> QCoro::Task<void> {
      if (co_await openGroupMenu(controller_, group, closeAfterDeletion_)) emit groupClosed();
    });
  });
  connect(sourceMenu_, &QToolButton::clicked, this, [this] {
    if (group_ && group_->source) {
      launch(this, QStringLiteral("Subscription details"), controller_.openSourceDetails(*group_->source));
    }
  });
  connect(emptyAdd_, &QPushButton::clicked, this,
          [this] { launch(this, QStringLiteral("Add servers"), controller_.addServers()); });
}

ServerGroupView::~ServerGroupView() {
  // The list goes with its children; the rows it shows are let go of off the UI thread.
  if (list_->releaseOwner) list_->setRows(nullptr, {}, {});
  releaseGroupSet(std::move(owner_));
}

void ServerGroupView::pressTest() {
  if (!group_) return;
  switch (groupTestState(controller_.testingGroup(group_->id), controller_.cancellingGroup(group_->id))) {
    case GroupTestState::test:
      // Every row of the group, also those the search hides.
      launch(this, QStringLiteral("Test servers"),
             controller_.test(std::vector<CoreConfigData>(group_->rows.begin(), group_->rows.end()), group_->id,
                              screenShownCheck(this)));
      break;
    case GroupTestState::cancel: controller_.cancelTest(group_->id); break;
    case GroupTestState::wait: break;
  }
}

void ServerGroupView::show(std::shared_ptr<const void> owner, const ServerGroup* group, bool narrow,
                           const GroupFacts* facts) {
  releaseGroupSet(std::exchange(owner_, owner));
  group_ = group;
  narrow_ = narrow;
  if (!group_) {
    groupId_.clear();
    list_->setRows(owner_, {}, {});
    return;
  }
  const ServerGroup& g = *group_;
  groupId_ = g.id;
  const AppLocalizations& texts = controller_.texts();
  const ServersPageState& s = controller_.state();
  const bool provider = controller_.providerGroup(g);
  const bool pinging = bus_ && bus_->state().pinging;

  headerLine_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  header_->setMinimumHeight(narrow ? 0 : 88);
  name_->setText(g.name);
  name_->setVisible(!narrow);
  summary_->setText(facts ? groupSummary(controller_, g, *facts) : controller_.summary(g));
  hint_->setText(texts.providerChooseConfigurationHint());
  hint_->setVisible(provider);

  test_->setVisible(!provider);
  test_->setFixedHeight(narrow ? 42 : 40);
  const GroupTestState testState = groupTestState(controller_.testingGroup(g.id), controller_.cancellingGroup(g.id));
  switch (testState) {
    case GroupTestState::test:
      test_->setText(texts.prototypeTestServers());
      test_->setEnabled(!g.rows.empty() && !anyRowBusy(controller_, g));
      break;
    case GroupTestState::cancel:
      test_->setText(texts.prototypeCancel());
      test_->setEnabled(true);
      break;
    case GroupTestState::wait:
      test_->setText(texts.prototypePleaseWait());
      test_->setEnabled(false);
      break;
  }
  // The leading: a progress indicator while any latency test runs, else the test glyph.
  testProgress_->setVisible(pinging);
  test_->setText((pinging ? QStringLiteral("      ") : QStringLiteral("⚡ ")) + test_->text());
  testProgress_->move(12, (test_->height() - 16) / 2);
  test_->setAccessibleName(test_->text().trimmed());

  const bool searching = !s.serverSearchQuery.trimmed().isEmpty();
  arrange_->setVisible(groupArrangeShown(g));
  arrange_->setText(QStringLiteral("☰  ") + texts.manualServerOrder());
  arrange_->setAccessibleName(texts.manualServerOrder());
  arrange_->setToolTip(searching ? texts.manualOrderClearSearch() : texts.manualServerOrder());
  arrange_->setEnabled(!searching && !groupBusy(controller_, g));

  use_->show(g, narrow, facts);
  use_->setVisible(!provider && g.selection.has_value());

  more_->setVisible(g.manualGroupId.has_value());
  const QString moreTip = texts.prototypeMoreActions() + QStringLiteral(": ") + g.name;
  more_->setToolTip(moreTip);
  more_->setAccessibleName(moreTip);
  more_->setEnabled(!groupBusy(controller_, g));

  sourceMenu_->setVisible(g.source.has_value());
  if (g.source) {
    const QString tip = texts.prototypeMoreActions() + QStringLiteral(": ") + g.source->name;
    sourceMenu_->setToolTip(tip);
    sourceMenu_->setAccessibleName(tip);
    sourceMenu_->setEnabled(s.pending.empty() || !controller_.sourceBusy(g.source->id));
  }

  const std::optional<SubscriptionUserInfo> info =
      g.source ? SubscriptionUserInfo::fromSubscription(*g.source) : std::nullopt;
  usage_->setUsage(texts, info, controller_.clockNow());
  usage_->setVisible(info.has_value());

  emptyBox_->setVisible(g.visibleRows.empty());
  empty_->setText(texts.manualGroupEmpty());
  emptyAdd_->setText(texts.prototypeAddServer());
  emptyAdd_->setAccessibleName(texts.prototypeAddServer());

  list_->setRows(owner_, g.visibleRows, bus_ ? bus_->state().pingFailures : PingFailures());
  header_->updateGeometry();
}

}  // namespace tovik
