#pragma once

// The transfer tools' side on a real page: the file picker, the clipboard, the save dialog and
// the confirmation dialog. Each can be replaced, so that the whole flow runs without dialogs.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/tools/save_dialog.h"
#include "pages/shared/transfer/configuration_transfer_controller.h"
#include "pages/shared/transfer/open_file_dialog.h"

namespace tovik {

// The picker offers JSON and text files only.
inline constexpr const char* kConfigurationFileFilter = "JSON or text (*.json *.txt)";

struct ConfigurationTransferPlatform {
  std::shared_ptr<OpenFileDialog> openDialog;             // default: the platform's file picker
  std::shared_ptr<SaveDialog> saveDialog;                 // default: the application's save dialog
  std::function<std::optional<QString>()> readClipboard;  // default: the clipboard's plain text
  // Title, content (may be empty) and confirm label; default: the confirmation dialog over the host.
  std::function<QCoro::Task<bool>(QString, QString, QString)> confirm;
};

// The picked file's text is read as an import reads it: at most 16 MiB ("Invalid import size"),
// valid UTF-8, "Cannot read selected file" when it does not open.
ConfigurationTransferUi configurationTransferUi(QWidget* host, ConfigurationTransferPlatform platform = {});

}  // namespace tovik
