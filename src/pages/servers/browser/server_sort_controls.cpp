/*
 * Implements the sort menu button and the button that arranges manual groups, both drawn from the
 * controller's state. Neither button listens for state changes, so their owners must call
 * `render`. Choosing an order closes the menu and launches `setSortOrder`; the check mark moves
 * only when a later `render` finds the new order in the catalogue. While that order is being
 * saved, the sort button is disabled and shows a progress indicator in place of its icon.
 */
#include "pages/servers/browser/server_sort_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QWidgetAction>

#include "pages/shared/controls/accessible_control.h"
#include "core/async/launch.h"
#include "pages/servers/browser/browser_actions.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/shared/start_end_margins.h"

namespace tovik {

namespace {

// The menu lists the orders in this sequence. A new order must be added here as well as to both
// switches below.
constexpr ServerSortOrder kOrders[] = {ServerSortOrder::defaultOrder, ServerSortOrder::name, ServerSortOrder::delay};

QString orderLabel(const AppLocalizations& texts, ServerSortOrder order) {
  switch (order) {
    case ServerSortOrder::defaultOrder: return texts.serverSortDefault();
    case ServerSortOrder::name: return texts.serverSortName();
    case ServerSortOrder::delay: return texts.serverSortLatency();
  }
  // Reached only by a value that no case handles; the label is then empty.
  return {};
}

// One item of the sort menu: a 28-px slot with the check mark of the current order, then the
// label; 48 px high.
class SortMenuRow : public QWidget {
 public:
  SortMenuRow(QWidgetAction* action, const QString& label, bool current) : action_(action) {
    setMinimumHeight(48);
    setMinimumWidth(180);
    setCursor(Qt::PointingHandCursor);
    // One of the orders to choose from, named by its label.
    setAccessibleName(label);
    // Gives assistive tools the same action as a click. `current` is fixed when the row is made,
    // which holds because the rows are made anew when the order changes.
    setAccessibleControl(this,
                         AccessibleControl::choice([action] { action->trigger(); }, [current] { return current; }));
    auto* line = new QHBoxLayout(this);
    setStartEndMargins(line, 8, 0, 16, 0);
    line->setSpacing(4);
    auto* check = new QLabel;
    check->setFixedWidth(28);
    // The slot keeps its 28 px without a mark, so the labels of all rows line up.
    if (current)
      check->setPixmap(kitGlyph(KitGlyph::check, 16, ColorManager::instance().palette().primary, devicePixelRatioF()));
    line->addWidget(check);
    line->addWidget(kitLabel(label, TextToken::control, ColorRole::popoverForeground), 1);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that got the press, even when the pointer has left it.
    // The test lets the user cancel by dragging off the row before letting go.
    if (rect().contains(event->position().toPoint())) action_->trigger();
  }

 private:
  QWidgetAction* action_;
};

// Fixed codes for the actions' object names. Unlike the labels they do not change with the
// language, so lookups by name keep working.
QString orderCode(ServerSortOrder order) {
  switch (order) {
    case ServerSortOrder::defaultOrder: return QStringLiteral("default");
    case ServerSortOrder::name: return QStringLiteral("name");
    case ServerSortOrder::delay: return QStringLiteral("delay");
  }
  return {};
}

}  // namespace

ServerSortButton::ServerSortButton(ServersController& controller, QWidget* parent)
    : QToolButton(parent), controller_(controller) {
  setObjectName(QStringLiteral("server-sort-menu"));
  setAutoRaise(true);
  setFixedSize(38, 38);
  setIconSize(QSize(18, 18));
  setIcon(kitThemeIcon(KitGlyph::sort, &AppPalette::foreground));
  progress_ = new ButtonProgressIndicator(16, this);
  // Centres the 16-px indicator in the 38-px button: (38 - 16) / 2 = 11. The three numbers have to
  // change together.
  progress_->move(11, 11);
  progress_->hide();
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("server-sort-options"));
  connect(this, &QToolButton::clicked, this, [this] { open(); });
  render();
}

bool ServerSortButton::saving() const { return controller_.state().sortSaving; }

void ServerSortButton::render() {
  const AppLocalizations& texts = controller_.texts();
  const bool busy = saving();
  setEnabled(!busy);
  progress_->setVisible(busy);
  // The icon is taken away while saving, as the indicator sits in the same place and would be
  // drawn over it.
  setIcon(busy ? QIcon() : kitThemeIcon(KitGlyph::sort, &AppPalette::foreground));
  setKitToolTip(this, texts.serverSortTitle());
  setAccessibleName(texts.serverSortTitle());
  // The items are made again when the catalogue's order changes, so the check follows it.
  const ServerSortOrder current = controller_.state().catalog.sortOrder();
  // `builtFor_` is empty at first, so the first call always builds the items. Later calls with the
  // same order stop here, which spares an open menu from being emptied by unrelated state changes.
  if (builtFor_ == current) return;
  builtFor_ = current;
  menu_->clear();
  for (const ServerSortOrder order : kOrders) {
    auto* action = new QWidgetAction(menu_);
    action->setObjectName(QStringLiteral("server-sort-") + orderCode(order));
    setKitText(action, orderLabel(texts, order));
    action->setCheckable(true);
    action->setChecked(order == current);
    // The action takes ownership of its row widget, and the menu owns the action, so the row's raw
    // pointer to the action stays valid as long as the row does.
    action->setDefaultWidget(new SortMenuRow(action, orderLabel(texts, order), order == current));
    connect(action, &QAction::triggered, this, [this, order] {
      // The row handles the mouse release itself and triggers the action, so the menu does not see
      // a click that would close it.
      menu_->close();
      launch(this, QStringLiteral("Sort servers"), controller_.setSortOrder(order));
    });
    menu_->addAction(action);
  }
}

void ServerSortButton::open() {
  // Guards against a save that began after the last `render`, when the button may still look
  // enabled.
  if (saving()) return;
  QAction* current = nullptr;
  for (QAction* action : menu_->actions()) {
    if (action->isChecked()) current = action;
  }
  // The menu opens at the current order.
  menu_->popup(mapToGlobal(QPoint(0, height())), current);
}

// Spaces alone do not count as a search: (2, "  ") gives true, while (1, "") and (3, "a") give
// false.
bool manualGroupOrderEnabled(int manualGroups, const QString& query) {
  return manualGroups >= 2 && query.trimmed().isEmpty();
}

ManualGroupOrderButton::ManualGroupOrderButton(ServersController& controller, bool labelled, QWidget* parent)
    : QPushButton(parent), controller_(controller), labelled_(labelled) {
  setObjectName(QStringLiteral("manual-group-order"));
  if (labelled_) {
    setVariant(this, ButtonVariant::outline);
  } else {
    setVariant(this, ButtonVariant::ghost);
    setFixedSize(38, 38);
  }
  // Starts the arranging with the controller alone; the outcome shows here only when `render` is
  // called again.
  connect(this, &QPushButton::clicked, this,
          [this] { launch(this, QStringLiteral("Arrange groups"), arrangeGroups(controller_)); });
  render();
}

void ManualGroupOrderButton::render() {
  const AppLocalizations& texts = controller_.texts();
  const ServersPageState& s = controller_.state();
  const bool searching = !s.serverSearchQuery.trimmed().isEmpty();
  setEnabled(manualGroupOrderEnabled(static_cast<int>(s.catalog.manualGroups().size()), s.serverSearchQuery));
  // During a search the tip tells the user to clear it, which explains the disabled button. The
  // accessible name below stays the same in both cases.
  const QString tip = searching ? texts.manualOrderClearSearch() : texts.manualGroupOrder();
  setKitToolTip(this, tip);
  setAccessibleName(texts.manualGroupOrder());
  setIcon(kitThemeIcon(KitGlyph::reorder, &AppPalette::foreground));
  // The icon-only form has no text, so its accessible name and tip are what names it.
  setKitText(this, labelled_ ? texts.manualGroupOrder() : QString());
}

}  // namespace tovik
