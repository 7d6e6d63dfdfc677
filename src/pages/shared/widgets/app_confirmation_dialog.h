#pragma once

// The modal question screens ask before an action that cannot be taken back: a title, an
// optional subject line, a message, Cancel and a confirm button. Answers true only when the
// confirm button was pressed.

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

namespace tovik {

struct AppConfirmationDialog {
  QString title;
  std::optional<QString> subject;
  QString message;
  QString cancelLabel;
  QString confirmLabel;
  bool destructive = false;
  bool barrierDismissible = true;

  QCoro::Task<bool> show(QWidget* context) const;
};

// Opens `dialog` over the window of `context` and answers as `AppConfirmationDialog::show`.
QCoro::Task<bool> showAppConfirmationDialog(AppConfirmationDialog dialog, QWidget* context);

}  // namespace tovik
