#include "pages/servers/menus/server_actions_menu.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/servers/rows/text_roles.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/kit_localizations.h"

namespace tovik {

QCoro::Task<std::optional<ServerAction>> showServerActionsMenu(QWidget* context, ServerMenuRequest request) {
  const std::vector<ServerMenuEntry> entries =
      serverMenuEntries(KitLocalizations::current(), request.providerRow, request.manualServer);
  AppDialogBuilder builder = [entries, request](QWidget* dialogContext) {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const ServerMenuEntry& entry : entries) {
      auto* row = new QPushButton;
      row->setObjectName(QStringLiteral("server-menu-action-") + QString::number(static_cast<int>(entry.action)));
      row->setFlat(true);
      row->setMinimumHeight(entry.hint ? 68 : 52);
      row->setAccessibleName(entry.title);
      auto* texts = new QVBoxLayout(row);
      texts->setContentsMargins(12, 6, 12, 6);
      auto* title = new QLabel(entry.title);
      setTextRoles(title, TextToken::serverMenuTitle,
                   entry.destructive ? ColorRole::destructive : ColorRole::foreground);
      texts->addWidget(title);
      if (entry.hint) {
        auto* hint = new QLabel(*entry.hint);
        hint->setWordWrap(true);
        setTextRoles(hint, TextToken::metadata, ColorRole::mutedForeground);
        texts->addWidget(hint);
      }
      const ServerAction action = entry.action;
      QObject::connect(row, &QPushButton::clicked, dialogContext, [dialogContext, action] {
        AppDialog::pop(dialogContext, QVariant::fromValue(static_cast<int>(action)));
      });
      column->addWidget(row);
    }
    return new AppDialog(request.name, request.groupName, list, {});
  };
  const std::optional<QVariant> answer = co_await showAppDialog(context, builder);
  std::optional<ServerAction> action;
  if (answer && answer->canConvert<int>()) action = static_cast<ServerAction>(answer->toInt());
  co_return action;
}

}  // namespace tovik
