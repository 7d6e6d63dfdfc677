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
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/color_manager.h"

namespace tovik {

ServerManualGroupsPage::ServerManualGroupsPage(ServerManualGroupsParams params, QWidget* parent)
    : QWidget(parent), params_(params) {
  setObjectName(QStringLiteral("server-manual-groups-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  ServersController& controller = *params_.servers;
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
  body_->addStretch();
  scroll->setWidget(new ResponsiveContent(inner, 1120, 840));
  column->addWidget(scroll, 1);

  connect(newGroup_, &QPushButton::clicked, this,
          [this] { launch(this, QStringLiteral("New group"), createGroup(*params_.servers)); });
  connect(automatic_, &QPushButton::clicked, this,
          [this] { launch(this, QStringLiteral("Automatic selection"), params_.servers->choose(ServerSelection{})); });
  connect(manual_, &QPushButton::clicked, this, [this] {
    launch(this, QStringLiteral("Manual additions"), params_.servers->choose(ServerSelection::source(0)));
  });
  connect(params_.servers, &PageCubitBase::stateChanged, this, [this] { render(); });
  connect(groups_, &BrowserGroups::changed, this, [this] { render(); });
  render();
}

void ServerManualGroupsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int side = manualGroupsSideMargin(window()->width());
  body_->setContentsMargins(side, 16, side, 24);
}

void ServerManualGroupsPage::render() {
  ServersController& controller = *params_.servers;
  groups_->refresh();
  const AppLocalizations& texts = controller.texts();
  appBar_->setTitle(texts.manualGroupsTitle());
  newGroup_->setText(texts.manualGroupNew());
  newGroup_->setAccessibleName(texts.manualGroupNew());
  order_->render();
  automatic_->setText(texts.prototypeAutomaticSelection());
  automatic_->setAccessibleName(texts.prototypeAutomaticSelection());
  manual_->setText(texts.prototypeManualAdditions());
  manual_->setAccessibleName(texts.prototypeManualAdditions());

  QList<QWidget*> rows;
  for (const ServerGroup& group : groups_->all()) {
    if (!group.manual()) continue;
    auto* icon = new QLabel;
    icon->setFixedSize(20, 20);
    icon->setPixmap(kitGlyph(KitGlyph::folder, 18, ColorManager::instance().palette().primary, devicePixelRatioF()));
    QToolButton* more = nullptr;
    if (group.manualGroupId) {
      more = new QToolButton;
      more->setObjectName(QStringLiteral("manual-groups-more-") + group.id);
      more->setAutoRaise(true);
      more->setFixedSize(36, 36);
      more->setText(QStringLiteral("⋯"));
      const QString tip = texts.prototypeMoreActions() + QStringLiteral(": ") + group.name;
      more->setToolTip(tip);
      more->setAccessibleName(tip);
      more->setEnabled(controller.state().pending.empty() || !controller.manualGroupBusy(group));
      connect(more, &QToolButton::clicked, this, [this, group] {
        launch(this, QStringLiteral("Group actions"),
               [this, group]() -> QCoro::Task<void> { co_await openGroupMenu(*params_.servers, group, false); });
      });
    }
    SettingRow::Options options;
    options.title = group.name;
    options.subtitle = texts.prototypeServerCount(static_cast<qint64>(group.rows.size()));
    options.leading = icon;
    options.trailing = more;
    options.onTap = [this, group] {
      launch(this, QStringLiteral("Open group"), params_.servers->browse(group, narrowWindow(window()->width())));
    };
    auto* row = new SettingRow(options);
    row->setObjectName(QStringLiteral("manual-groups-row-") + group.id);
    rows << row;
  }
  if (rows.isEmpty()) {
    QLabel* none = kitLabel(texts.manualGroupEmpty(), TextToken::serverGroupDetail, ColorRole::mutedForeground);
    none->setObjectName(QStringLiteral("manual-groups-empty"));
    none->setContentsMargins(16, 14, 16, 14);
    none->setWordWrap(true);
    rows << none;
  }
  SectionView::Options section;
  section.title = texts.manualGroupsTitle();
  section.subtitle = texts.manualGroupsUngroupedFirst();
  auto* made = new SettingSection(section, rows);
  if (section_) {
    body_->replaceWidget(section_, made);
    section_->deleteLater();
  } else {
    body_->insertWidget(1, made);
  }
  section_ = made;
}

}  // namespace tovik
