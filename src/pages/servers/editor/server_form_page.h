#pragma once

// The frame of the server forms (the add-servers flow and the server editor): a title bar with
// a back button, the body and a bottom bar of action buttons. Esc and the back button run the
// back action when there is one and the close action otherwise.

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;
class QToolButton;

namespace tovik {

class PageAppBar;

class ServerFormPage : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    QWidget* body = nullptr;
    QList<QPushButton*> actions;
    // The body fills the page (it scrolls by itself); otherwise it scrolls in a column limited
    // to 1120 px once 840 px are available.
    bool fillsBody = false;
    std::function<void()> back;
    std::function<void()> close;
  };

  explicit ServerFormPage(Options options, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  // Replaced when a step's back action changes (none: back runs the close action).
  void setBackAction(std::function<void()> back) { back_ = std::move(back); }
  void setCloseAction(std::function<void()> close) { close_ = std::move(close); }
  QToolButton* backButton() const { return backButton_; }
  // What Esc and the back button do.
  void goBack();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  PageAppBar* bar_ = nullptr;
  QToolButton* backButton_ = nullptr;
  std::function<void()> back_;
  std::function<void()> close_;
};

}  // namespace tovik
