#pragma once

// The destructive confirmation many screens share, with its red warning panel and its delete
// button. (The question before a change that restarts the running connection lives with the
// shared connection operations; both are made of the kit's dialog parts.)

#include <QCoroTask>
#include <QString>

#include "pages/shared/dialog_parts.h"

namespace tovik {

// True only when the confirm button was pressed.
QCoro::Task<bool> showDestructiveConfirmationDialog(QWidget* context, QString title, QString message, QString warning,
                                                    QString confirmLabel);

}  // namespace tovik
