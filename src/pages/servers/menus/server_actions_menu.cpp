/*
 * Builds a dialog with one button row per action and waits for the row that is pressed. The
 * entries are worked out before the dialog opens, the builder turns them into rows, and a click
 * pops the dialog with the action as an int. The coroutine then turns that int back into an action
 * for its caller.
 */
#include "pages/servers/menus/server_actions_menu.h"

#include <QVBoxLayout>

#include "pages/servers/menus/menu_row.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"

namespace tovik {

// There is no default case, so a compiler with switch warnings on can point out an action added
// without an icon.
KitGlyph serverMenuGlyph(ServerAction action, bool providerRow) {
  switch (action) {
    case ServerAction::edit: return providerRow ? KitGlyph::eye : KitGlyph::edit;
    case ServerAction::test: return KitGlyph::bolt;
    case ServerAction::copy: return KitGlyph::copy;
    case ServerAction::share: return KitGlyph::share;
    case ServerAction::move: return KitGlyph::moveTo;
    case ServerAction::remove: return KitGlyph::trash;
  }
  return KitGlyph::chevron;
}

QCoro::Task<std::optional<ServerAction>> showServerActionsMenu(QWidget* context, ServerMenuRequest request) {
  const std::vector<ServerMenuEntry> entries =
      serverMenuEntries(KitLocalizations::current(), request.providerRow, request.manualServer);
  // entries and request are captured by value, so the builder owns what it reads whenever it runs.
  AppDialogBuilder builder = [entries, request](QWidget* dialogContext) {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const ServerMenuEntry& entry : entries) {
      MenuRow::Options options;
      options.icon = serverMenuGlyph(entry.action, request.providerRow);
      options.title = entry.title;
      options.hint = entry.hint;
      options.destructive = entry.destructive;
      // The destructive row closes the list without a line under it.
      options.bottomBorder = !entry.destructive;
      auto* row = new MenuRow(options);
      row->setObjectName(QStringLiteral("server-menu-action-") + QString::number(static_cast<int>(entry.action)));
      const ServerAction action = entry.action;
      QObject::connect(row, &QPushButton::clicked, dialogContext, [dialogContext, action] {
        AppDialog::pop(dialogContext, QVariant::fromValue(static_cast<int>(action)));
      });
      column->addWidget(row);
    }
    // The server's and its group's names are the user's: each one run in its own direction.
    return new AppDialog(isolatedRun(request.name), isolatedRun(request.groupName), list, {});
  };
  const std::optional<QVariant> answer = co_await showAppDialog(context, builder);
  std::optional<ServerAction> action;
  // No answer, or one that holds no int, leaves the result empty, so callers must handle a
  // dismissed menu.
  if (answer && answer->canConvert<int>()) action = static_cast<ServerAction>(answer->toInt());
  co_return action;
}

}  // namespace tovik
