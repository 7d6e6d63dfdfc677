#pragma once

// The feedback every screen gives: a short toast, a yes/no confirmation, a dialog that asks the
// user to grant a system permission, and the toast that confirms saved settings.

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace tovik {

class ContextAlert {
 public:
  // Shows a toast in the window of `context` and returns at once.
  static void showToast(QWidget* context, const QString& message);

  // True only when the confirm button was pressed; false for cancel, the close button, a tap
  // on the barrier or any other dismissal.
  static QCoro::Task<bool> showConfirmDialog(QWidget* context, QString title,
                                             std::optional<QString> content = std::nullopt,
                                             std::optional<QString> confirmLabel = std::nullopt);

  // Opens the system settings page through `openSettings` when the user agrees; a failure to
  // open it becomes a toast while `context` still exists.
  using OpenSettings = std::function<QCoro::Task<bool>()>;
  static QCoro::Task<void> showPermissionDialog(QWidget* context, QString message, OpenSettings openSettings,
                                                QString title);

  // The toast "Settings saved"; with `closePage` also closes the page when it is the top-most
  // route (no dialog above it), through the page closer the navigation installs.
  static void settingsSaved(QWidget* context, bool closePage = false);
  static void setPageCloser(std::function<void(QWidget* page)> closer);
};

}  // namespace tovik
