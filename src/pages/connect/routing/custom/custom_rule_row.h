#pragma once

// One row of the custom route's rule list: the position handle (a menu of every position), the
// rule's number, its name, summary and action (the action under the summary in a compact window,
// at the end otherwise), and a delete button. The highlighted rule has a tinted background and a
// stripe at its start edge.

#include <QFrame>
#include <QString>
#include <functional>

class QBoxLayout;
class QLabel;
class QMenu;
class QTimer;
class QPushButton;
class QToolButton;

namespace tovik {

class CustomRuleRow : public QFrame {
  Q_OBJECT

 public:
  struct Content {
    int position = 0;  // from 0
    int count = 1;
    QString name;
    QString summary;
    QString action;
    int actionKind = 0;  // 0 proxy, 1 direct, 2 block
    bool selected = false;
    bool enabled = true;
  };
  struct Actions {
    std::function<void()> open;
    std::function<void()> remove;
    std::function<void(int to)> moveTo;
    // A drag of the handle started, moved the pointer this far from where it was pressed, and
    // ended this far from it.
    std::function<void()> dragStarted;
    std::function<void(int delta)> dragMoved;
    std::function<void(int delta)> dropAt;
  };

  CustomRuleRow(Content content, Actions actions, QWidget* parent = nullptr);
  // Another rule (or the same one with new facts) in the same widgets: a long list hands its rows
  // on as it scrolls, and a focused row keeps the focus.
  void setContent(Content content, Actions actions);
  void setCompact(bool compact);
  QToolButton* handle() const { return handle_; }
  QMenu* positionMenu() const { return menu_; }
  QPushButton* body() const { return body_; }
  QPushButton* deleteButton() const { return delete_; }
  bool dragging() const { return dragging_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setDragging(bool dragging);

  Content content_;
  Actions actions_;
  bool pressed_ = false;
  bool dragging_ = false;
  bool compact_ = false;
  int pressY_ = 0;  // global
  QTimer* hold_ = nullptr;
  QMenu* menu_ = nullptr;
  QToolButton* handle_ = nullptr;
  QPushButton* body_ = nullptr;
  QPushButton* delete_ = nullptr;
  QLabel* number_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* endAction_ = nullptr;
  QLabel* lineAction_ = nullptr;
  QLabel* chevron_ = nullptr;
};

}  // namespace tovik
