/*
 * Asks for a save path with Qt's file dialog, which blocks until the user closes it, so the
 * coroutine body awaits nothing.
 */
#include <QApplication>
#include <QFileDialog>

#include "core/tools/save_dialog.h"

namespace tovik {

namespace {

class FileDialogSaveDialog final : public SaveDialog {
 public:
  QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName,
                                                     std::optional<QString> extension) override {
    // The extension "json" gives the filter "JSON (*.json)"; without an extension the filter is
    // empty.
    const QString filter =
        extension ? QStringLiteral("%1 (*.%2)").arg(extension->toUpper(), *extension) : QString();
    const QString path =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), suggestedName, filter);
    // Qt returns an empty path when the user cancels.
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
  }
};

}  // namespace

std::shared_ptr<SaveDialog> makeFileDialogSaveDialog() { return std::make_shared<FileDialogSaveDialog>(); }

}  // namespace tovik
