#pragma once

// The confirmations many screens share: the destructive confirmation with its red warning
// panel, and the question before a change that restarts the running connection; and the two
// parts they are made of, the dialog button and the callout panel.

#include <QCoroTask>
#include <QFrame>
#include <QPushButton>
#include <QString>

namespace tovik {

// An icon and a wrapping text on a rounded panel: destructive (the destructive tint and colour)
// or plain (the muted surface).
class ConnectCallout : public QFrame {
  Q_OBJECT

 public:
  ConnectCallout(QString icon, QString text, bool destructive, QWidget* parent = nullptr);
  bool destructive() const { return destructive_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool destructive_;
};

// Outlined, or filled (in the destructive style when asked); disabled without an action.
QPushButton* connectDialogButton(const QString& label, bool outlined, bool destructive);

// True only when the confirm button was pressed.
QCoro::Task<bool> showDestructiveConfirmationDialog(QWidget* context, QString title, QString message, QString warning,
                                                    QString confirmLabel);
// "Apply this change?" naming what will be used after it; true only when confirmed.
QCoro::Task<bool> showApplyAndReconnectDialog(QWidget* context, QString name);

}  // namespace tovik
