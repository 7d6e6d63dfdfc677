#include "pages/connect/routing/exit_picker/server_exit_picker_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_choice_row.h"
#include "pages/connect/routing/shared/routing_page_frame.h"
#include "pages/servers/server_load_state.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_localizations.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kExitPickerWidth = 816;
constexpr int kExitActionsWidth = 760;

}  // namespace

ServerExitPickerPage::ServerExitPickerPage(AppDatabase& database, ConnectionCoordinator& coordinator,
                                           ServerExitPickerParams params, AppEventBus* bus,
                                           std::chrono::milliseconds catalogWindow, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("server-final-exit-picker"));
  const AppLocalizations& t = texts();
  auto made =
      std::make_unique<ServerExitPickerController>(database, coordinator, std::move(params), ui(), bus, catalogWindow);
  search_ = new RoutingSearchField(t.prototypeSearchSubscriptionsServers(), t.prototypeSearchServers(),
                                   [this](QString text) { holder().searchChanged(text); });
  search_->setObjectName(QStringLiteral("final-exit-search"));
  // The card keeps the search row (its text and focus) across draws; the rows around it are
  // drawn anew.
  auto* card = new RoutingCard;
  noneSlot_ = new QWidget;
  noneLayout_ = new QVBoxLayout(noneSlot_);
  noneLayout_->setContentsMargins(0, 0, 0, 0);
  card->addWidget(noneSlot_);
  card->addWidget(routingSearchRow(search_));
  auto* groups = new QWidget;
  bodyLayout_ = new QVBoxLayout(groups);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  bodyLayout_->setSpacing(0);
  card->addWidget(groups);
  auto* note = new QWidget;
  auto* noteLine = new QHBoxLayout(note);
  noteLine->setContentsMargins(18, 12, 18, 14);
  auto* icon = new QLabel;
  icon->setPixmap(kitThemeIcon(KitGlyph::info, &AppPalette::mutedForeground).pixmap(18, 18));
  noteLine->addWidget(icon, 0, Qt::AlignTop);
  noteLine->addWidget(
      kitLabel(t.prototypeFinalExitSelectionNote(), TextToken::routingRowDescription, ColorRole::mutedForeground), 1);
  card->addWidget(note);
  load_ = new ServerLoadState(card, [this] { holder().initialize(); });

  auto* cancel = new QPushButton(t.prototypeCancel());
  cancel->setAccessibleName(t.prototypeCancel());
  cancel->setObjectName(QStringLiteral("final-exit-cancel"));
  setVariant(cancel, ButtonVariant::outline);
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  done_ = new QPushButton(t.prototypeDone());
  done_->setAccessibleName(t.prototypeDone());
  done_->setObjectName(QStringLiteral("final-exit-done"));
  connect(done_, &QPushButton::clicked, this, [this] { holder().complete(); });

  auto* activity = new AppActivityIndicator(true, true);
  buildRoutingPageFrame(this, t.prototypeVpnFinalExit(), load_, kExitPickerWidth, {cancel, done_}, kExitActionsWidth,
                        {activity});
  host(std::move(made));
  // The catalogue is followed once the page has been drawn.
  QTimer::singleShot(0, this, [this] { holder().initialize(); });
}

void ServerExitPickerPage::render() {
  const ServerExitPickerState& s = holder().state();
  const AppLocalizations& t = texts();
  done_->setEnabled(holder().canFinish());
  load_->setLoad(s.ready, s.failed, nullptr);
  for (QVBoxLayout* layout : {noneLayout_, bodyLayout_}) {
    while (QLayoutItem* item = layout->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
  }
  RoutingChoiceRow::Options none;
  none.icon = KitGlyph::globe;
  none.title = t.prototypeNoAdditionalExit();
  none.detail = t.prototypeEntryConnectsDirectly();
  none.selected = !s.selectedId;
  none.enabled = !s.busy;
  none.key = QStringLiteral("final-exit-none");
  auto* noneRow = new RoutingChoiceRow(none);
  connect(noneRow, &QAbstractButton::clicked, this, [this] { holder().selectDraft(std::nullopt); });
  noneLayout_->addWidget(noneRow);
  const std::vector<ServerGroup> groups = holder().selectionGroups();
  for (const ServerGroup& group : groups) {
    auto* header = kitLabel(group.name.toUpper(), TextToken::routingSelectionGroup, ColorRole::mutedForeground);
    header->setContentsMargins(18, 12, 18, 4);
    bodyLayout_->addWidget(header);
    for (const CoreConfigData& row : group.visibleRows) {
      RoutingChoiceRow::Options options;
      options.icon = KitGlyph::network;
      options.title = holder().displayName(row);
      options.detail = holder().subtitle(row);
      options.selected = s.selectedId == row.id;
      options.enabled = !s.busy && holder().canSelect(row);
      options.key = QStringLiteral("final-exit:") + QString::number(row.id);
      auto* choice = new RoutingChoiceRow(options);
      const std::int64_t id = row.id;
      connect(choice, &QAbstractButton::clicked, this, [this, id] { holder().selectDraft(id); });
      bodyLayout_->addWidget(choice);
    }
  }
  if (groups.empty()) {
    auto* empty =
        kitLabel(t.prototypeNoMatchingServers(), TextToken::routingRowDescription, ColorRole::mutedForeground);
    empty->setObjectName(QStringLiteral("final-exit-no-match"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setContentsMargins(18, 16, 18, 16);
    bodyLayout_->addWidget(empty);
  }
}

}  // namespace tovik
