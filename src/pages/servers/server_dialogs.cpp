/*
 * Builds the dialogs for a server page and hands them out as a port of callable members. Each
 * member checks that the page still exists, then awaits a helper that collects its translated
 * strings, captures them in a builder and passes that to showAppDialog. Inside a dialog, a button
 * or row ends it through AppDialog::pop, whose value comes back as an optional QVariant. The
 * helper turns that into a typed answer, where an empty optional means that nothing was chosen.
 */
#include "pages/servers/server_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/servers/menus/menu_row.h"
#include "pages/servers/menus/server_actions_menu.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/sources/server_sources_view.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/dialog_parts.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_palette.h"
#include "pages/theme/color_manager.h"

namespace tovik {

namespace {

// The sources dialog is wider than the kit's default on the desktop.
constexpr double kSourcesDialogWidth = 730;

// The filled look is what newKitButton gives by default, so only the unfilled case sets a variant.
// The label doubles as the accessible name, while the object name stays the same in every
// language.
QPushButton* actionButton(const QString& label, const QString& objectName, bool filled) {
  auto* button = newKitButton(label);
  button->setObjectName(objectName);
  button->setAccessibleName(label);
  setKitRole(button, KitRole::dialogAction);
  if (!filled) setVariant(button, ButtonVariant::outline);
  return button;
}

// The update failure: the message on an error panel, and, when the servers were kept, the note.
QCoro::Task<void> showUpdateFailure(QWidget* context, SourceUpdateFailure failure) {
  // The strings are fetched before the builder is made, so its by-value capture holds finished
  // text rather than the localizations object. The failure itself is a by-value parameter and so
  // lives in the coroutine frame while the dialog is open.
  const AppLocalizations& texts = KitLocalizations::current();
  QString message = failure.message;
  if (failure.serversKept) message += QStringLiteral("\n\n") + texts.prototypeSubscriptionExistingNodesKept();
  const QString title = texts.prototypeSubscriptionUpdateFailed();
  const QString done = texts.prototypeDone();
  AppDialogBuilder builder = [=](QWidget* dialogContext) {
    // The message on an error-tinted callout with the error icon.
    auto* panel = new ConnectCallout(KitGlyph::error, message, true);
    panel->setObjectName(QStringLiteral("update-failure"));
    panel->text()->setObjectName(QStringLiteral("update-failure-text"));
    panel->text()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* close = actionButton(done, QStringLiteral("dialog-done"), true);
    QObject::connect(close, &QPushButton::clicked, dialogContext,
                     [dialogContext] { AppDialog::pop(dialogContext, true); });
    // The subscription's name is its owner's: one run in its own direction.
    return new AppDialog(title, isolatedRun(failure.name), panel, {close});
  };
  // The popped value is dropped, because this dialog only reports and its single button carries no
  // choice.
  co_await showAppDialog(context, builder);
}

// One line of text with a Cancel and a confirm button enabled while the trimmed text is valid.
QCoro::Task<std::optional<QString>> askName(QWidget* context, QString title, std::optional<QString> description,
                                            QString label, QString value, QString confirmLabel, int maxLength,
                                            QString fieldName) {
  const AppLocalizations& texts = KitLocalizations::current();
  const QString cancelLabel = texts.prototypeCancel();
  const QString lengthRule = texts.configurationNameHint();
  AppDialogBuilder builder = [=](QWidget* dialogContext) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    auto* caption = newKitLabel(label);
    setTextRoles(caption, TextToken::fieldLabel, ColorRole::foreground);
    // The field never cuts a proposed name: a longer one shows whole, with the rule under it,
    // and the confirm button waits until the user has shortened it.
    auto* field = new QLineEdit(value);
    field->setObjectName(fieldName);
    field->setAccessibleName(label);
    column->addWidget(caption);
    column->addWidget(field);
    QLabel* tooLong = nullptr;
    // A maxLength of 0 or less means no limit: the rule label is not created and tooLong stays
    // null, which the check below relies on.
    if (maxLength > 0) {
      tooLong = newKitLabel(lengthRule);
      tooLong->setObjectName(fieldName + QStringLiteral("-error"));
      tooLong->setWordWrap(true);
      setTextRoles(tooLong, TextToken::fieldLabel, ColorRole::destructive);
      column->addWidget(tooLong);
    }
    QPushButton* cancel = actionButton(cancelLabel, QStringLiteral("dialog-cancel"), false);
    QPushButton* confirm = actionButton(confirmLabel, QStringLiteral("dialog-confirm"), true);
    // Length is measured after trimming, in UTF-16 units. With a limit of 32, 32 letters followed
    // by two spaces pass, while 33 letters fail; text of spaces only fails whatever the limit.
    const auto valid = [maxLength](const QString& text) {
      const QString trimmed = text.trimmed();
      return !trimmed.isEmpty() && (maxLength <= 0 || trimmed.size() <= maxLength);
    };
    // Blank text disables the confirm button without showing the rule, since its trimmed size of 0
    // is not over the limit. An empty style sheet takes the red border off again once the text
    // fits, and the border colour is read from the palette at each check.
    const auto check = [confirm, field, tooLong, valid, maxLength](const QString& text) {
      confirm->setEnabled(valid(text));
      if (!tooLong) return;
      const bool over = text.trimmed().size() > maxLength;
      tooLong->setVisible(over);
      field->setStyleSheet(over ? QStringLiteral("QLineEdit { border: 1px solid %1; }")
                                      .arg(ColorManager::instance().palette().destructive.name())
                                : QString());
    };
    // The field received its value in the constructor, before the signal was connected, so the
    // first check has to be run by hand. Without it an empty or overlong proposal would start with
    // the confirm button enabled.
    check(value);
    QObject::connect(field, &QLineEdit::textChanged, confirm, check);
    // Return in the field reaches this lambda without passing through the confirm button, so its
    // disabled state does not help there and the text is checked again. The popped name is already
    // trimmed.
    const auto accept = [dialogContext, field, valid] {
      if (valid(field->text())) AppDialog::pop(dialogContext, field->text().trimmed());
    };
    QObject::connect(confirm, &QPushButton::clicked, dialogContext, accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialogContext, accept);
    QObject::connect(cancel, &QPushButton::clicked, dialogContext, [dialogContext] { AppDialog::pop(dialogContext); });
    field->setFocus();
    return new AppDialog(title, description, body, {cancel, confirm});
  };
  const std::optional<QVariant> answer = co_await showAppDialog(context, builder);
  std::optional<QString> name;
  // A dismissed dialog or an answer that holds no text leaves the name empty, which callers
  // receive as no answer.
  if (answer && answer->canConvert<QString>()) name = answer->toString();
  co_return name;
}

// "Ungrouped" and the groups, the current one checked; a row answers its group.
QCoro::Task<std::optional<ManualGroupTarget>> askMoveTarget(QWidget* context, std::vector<ManualGroupOption> groups,
                                                            std::optional<std::int64_t> current) {
  const AppLocalizations& texts = KitLocalizations::current();
  const QString title = texts.manualGroupMove();
  const QString ungrouped = texts.manualGroupUngrouped();
  AppDialogBuilder builder = [=](QWidget* dialogContext) {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Capturing by reference is fine here because addRow runs only while the builder runs. The
    // click handler inside it fires later, after those locals are gone, so it copies the id and
    // the dialog context.
    const auto addRow = [&](const QString& name, std::optional<std::int64_t> id) {
      // Every row carries the group icon; the server's current group a check mark.
      MenuRow::Options options;
      options.icon = KitGlyph::folder;
      options.title = name;
      // Both sides are optionals and two empty ones compare equal, so a server without a group
      // gets its check mark on the ungrouped row.
      options.trailing = id == current ? MenuRow::Trailing::check : MenuRow::Trailing::none;
      auto* row = new MenuRow(options);
      row->setObjectName(QStringLiteral("move-target-") + (id ? QString::number(*id) : QStringLiteral("ungrouped")));
      QObject::connect(row, &QPushButton::clicked, dialogContext, [dialogContext, id] {
        // The ungrouped choice travels as a string so that its type alone sets it apart from a
        // group id. Group 7 pops the 64-bit integer 7 and becomes a target with id 7; the string
        // becomes a target whose id is empty.
        AppDialog::pop(dialogContext, id ? QVariant::fromValue(*id) : QVariant(QStringLiteral("ungrouped")));
      });
      column->addWidget(row);
    };
    addRow(ungrouped, std::nullopt);
    for (const ManualGroupOption& group : groups) addRow(group.name, group.id);
    return new AppDialog(title, std::nullopt, list, {});
  };
  const std::optional<QVariant> answer = co_await showAppDialog(context, builder);
  std::optional<ManualGroupTarget> target;
  if (!answer) co_return target;
  // Three results must stay distinct: no target when the dialog was dismissed, a target without an
  // id for ungrouped, and a target with an id for a group. Returning an empty optional for
  // ungrouped would make that choice look like a dismissal.
  if (answer->typeId() == QMetaType::QString) {
    target = ManualGroupTarget{};
  } else {
    target = ManualGroupTarget{answer->value<std::int64_t>()};
  }
  co_return target;
}

// Rename, dissolve, and delete with its servers (in the destructive colour); a row answers its action.
QCoro::Task<std::optional<ManualGroupAction>> askManualGroupAction(QWidget* context, QString groupName) {
  const AppLocalizations& texts = KitLocalizations::current();
  struct Choice {
    ManualGroupAction action;
    QString label;
    QString name;
    KitGlyph glyph;
  };
  // The order of this list is the order of the rows. The remove entry has to stay last, since it
  // is the one row drawn without a bottom border.
  const std::vector<Choice> choices{
      {ManualGroupAction::rename, texts.manualGroupRename(), QStringLiteral("manual-group-rename"), KitGlyph::edit},
      {ManualGroupAction::dissolve, texts.manualGroupDissolve(), QStringLiteral("manual-group-dissolve"),
       KitGlyph::folder},
      {ManualGroupAction::remove, texts.manualGroupDelete(), QStringLiteral("manual-group-delete"), KitGlyph::trash},
  };
  AppDialogBuilder builder = [=](QWidget* dialogContext) {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const Choice& choice : choices) {
      const bool destructive = choice.action == ManualGroupAction::remove;
      MenuRow::Options options;
      options.icon = choice.glyph;
      options.title = choice.label;
      options.destructive = destructive;
      options.trailing = MenuRow::Trailing::none;
      options.bottomBorder = !destructive;
      auto* row = new MenuRow(options);
      row->setObjectName(choice.name);
      // The action crosses the dialog as its integer value and is cast back after the await:
      // dissolve goes out as 1 and returns as ManualGroupAction::dissolve. Both ends must keep
      // using int.
      const int value = static_cast<int>(choice.action);
      QObject::connect(row, &QPushButton::clicked, dialogContext,
                       [dialogContext, value] { AppDialog::pop(dialogContext, QVariant::fromValue(value)); });
      column->addWidget(row);
    }
    return new AppDialog(isolatedRun(groupName), std::nullopt, list, {});
  };
  const std::optional<QVariant> answer = co_await showAppDialog(context, builder);
  std::optional<ManualGroupAction> action;
  if (answer && answer->canConvert<int>()) action = static_cast<ManualGroupAction>(answer->toInt());
  co_return action;
}

}  // namespace

ServerDialogPort widgetServerDialogs(QWidget* context) {
  // The port's members can be called after the page has been destroyed. The guarded pointer then
  // reads as null, and each member returns no answer or simply finishes.
  QPointer<QWidget> page(context);
  ServerDialogPort port;
  // The captured page belongs to the lambda object, not to the coroutine frame, so it is read only
  // before the first suspension. A later read would depend on the port still being alive.
  port.showUpdateFailure = [page](SourceUpdateFailure failure) -> QCoro::Task<void> {
    if (page) co_await showUpdateFailure(page, failure);
  };
  port.askRawCopyName = [page](QString proposed) -> QCoro::Task<std::optional<QString>> {
    if (!page) co_return std::nullopt;
    const AppLocalizations& texts = KitLocalizations::current();
    // The limit of 32 applies to the trimmed name, and a longer proposal opens with the rule
    // visible and the confirm button disabled.
    co_return co_await askName(page, texts.providerCopyAsRaw(), texts.providerCopyAsRawHint(),
                               texts.prototypeConfigurationName(), proposed, texts.providerCopyAsRaw(), 32,
                               QStringLiteral("provider-raw-copy-name"));
  };
  port.askMoveTarget = [page](std::vector<ManualGroupOption> groups,
                              std::optional<std::int64_t> current) -> QCoro::Task<std::optional<ManualGroupTarget>> {
    if (!page) co_return std::nullopt;
    co_return co_await askMoveTarget(page, std::move(groups), current);
  };
  port.showServerMenu = [page](ServerMenuRequest request) -> QCoro::Task<std::optional<ServerAction>> {
    if (!page) co_return std::nullopt;
    co_return co_await showServerActionsMenu(page, std::move(request));
  };
  port.askManualGroupName = [page](std::optional<QString> current) -> QCoro::Task<std::optional<QString>> {
    if (!page) co_return std::nullopt;
    const AppLocalizations& texts = KitLocalizations::current();
    // Having no current name selects the title for a new group and an empty field, so confirming
    // is disabled until something is typed. The 0 switches the length limit off.
    co_return co_await askName(page, current ? texts.manualGroupRename() : texts.manualGroupNew(), std::nullopt,
                               texts.manualGroupName(), current.value_or(QString()), texts.prototypeSave(), 0,
                               QStringLiteral("manual-group-name"));
  };
  port.askManualGroupAction = [page](QString groupName) -> QCoro::Task<std::optional<ManualGroupAction>> {
    if (!page) co_return std::nullopt;
    co_return co_await askManualGroupAction(page, std::move(groupName));
  };
  port.showSources = [page](ServersController& servers) -> QCoro::Task<void> {
    if (!page) co_return;
    const QString title = KitLocalizations::current().prototypeUpdatesAndSources();
    // The builder holds a guarded pointer instead of the reference, so if the controller is gone
    // when the builder runs, the dialog gets an empty body. The cast gives both branches of the
    // conditional the common type QWidget*.
    QPointer<ServersController> holder(&servers);
    AppDialogBuilder builder = [title, holder](QWidget*) {
      QWidget* body = holder ? static_cast<QWidget*>(new ServerSourcesView(*holder)) : new QWidget;
      return new AppDialog(title, std::nullopt, body, {});
    };
    co_await showAppDialog(page, builder, kSourcesDialogWidth);
  };
  // The confirmDestructive and confirmOrdinary members are still empty at this point. Calling an
  // empty std::function throws, so a user of the port must fill them or test them first.
  return port;
}

}  // namespace tovik
