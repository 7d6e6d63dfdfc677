/*
 * Turns the file picker, the clipboard, the save dialog and the confirmation dialog into the
 * callbacks that a transfer controller awaits. configurationTransferUi fills in a missing picker,
 * clipboard reader or question, then wraps the parts in lambdas that start free coroutines with
 * copies of what they hold. The save dialog goes on to FileTool as given, null included, and texts
 * stays empty, so the controller supplies its own.
 */
#include "pages/shared/transfer/configuration_transfer_platform.h"

#include "core/tools/file_tool.h"
#include "pages/shared/context_alert.h"
#include "service/servers/import/server_import_service.h"

namespace tovik {

namespace {

// Free coroutines take their inputs by value, so nothing they need lives in a caller's lambda.
QCoro::Task<std::optional<QString>> pickFile(std::shared_ptr<OpenFileDialog> dialog) {
  // The coroutine's own shared pointer keeps the picker alive while the user chooses.
  const std::optional<QString> path = co_await dialog->chooseOpenPath(QString::fromLatin1(kConfigurationFileFilter));
  if (!path) co_return std::nullopt;
  std::optional<QString> text = co_await ServerImportService::readPickedFile(*path);
  co_return text;
}

// The read itself is immediate; the task only gives it the type the controller awaits.
QCoro::Task<std::optional<QString>> clipboardText(std::function<std::optional<QString>()> read) {
  std::optional<QString> text = read();
  co_return text;
}

QCoro::Task<bool> saveBytes(std::shared_ptr<SaveDialog> dialog, QByteArray bytes, QString name) {
  const FileTool files(std::move(dialog));
  const bool saved = co_await files.saveData(std::move(bytes), std::move(name));
  co_return saved;
}

QCoro::Task<bool> askOver(QPointer<QWidget> host, QString title, QString content, QString label) {
  // With the host gone nobody can answer, and false makes the caller replace or export nothing.
  if (!host) co_return false;
  std::optional<QString> body;
  // An import asks with empty content, which becomes no body at all; an export passes its warning.
  if (!content.isEmpty()) body = content;
  const bool answer =
      co_await ContextAlert::showConfirmDialog(host, std::move(title), std::move(body), std::move(label));
  co_return answer;
}

}  // namespace

ConfigurationTransferUi configurationTransferUi(QWidget* host, ConfigurationTransferPlatform platform) {
  if (!platform.openDialog) platform.openDialog = makeFileDialogOpenDialog();
  if (!platform.readClipboard) platform.readClipboard = [] { return ServerImportService::readClipboard(); };
  if (!platform.confirm) {
    QPointer<QWidget> guard(host);
    platform.confirm = [guard](QString title, QString content, QString label) {
      return askOver(guard, std::move(title), std::move(content), std::move(label));
    };
  }
  ConfigurationTransferUi ui;
  ui.pickTextFile = [dialog = platform.openDialog] { return pickFile(dialog); };
  ui.readClipboard = [read = platform.readClipboard] { return clipboardText(read); };
  ui.saveFile = [dialog = platform.saveDialog](QByteArray bytes, QString name) {
    return saveBytes(dialog, std::move(bytes), std::move(name));
  };
  ui.confirm = platform.confirm;
  return ui;
}

}  // namespace tovik
