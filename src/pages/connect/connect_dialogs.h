#pragma once

// The destructive confirmation many screens share, with its red warning panel, and the two parts
// it is made of, the dialog button and the callout panel. (The question before a change that
// restarts the running connection lives with the shared connection operations.)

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

}  // namespace tovik
