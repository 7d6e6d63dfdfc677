#pragma once

// The manual order page: the items in a card, each with a drag handle and move-up and
// move-down buttons, a notice with "Reload order" after a failed load or save, and Cancel and
// Save at the bottom. It draws its ManualOrderController's state and nothing else. The items are a
// lazy row list (a group may hold tens of thousands of servers): a move redraws the rows in sight.

#include <QFrame>
#include <QList>
#include <QWidget>

#include "pages/servers/order/manual_order_controller.h"
#include "pages/shared/page_host.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tovik {

class ButtonProgressIndicator;
class LazyRowList;
class ManualOrderRow;

class ManualOrderPage : public PageHost<ManualOrderController> {
  Q_OBJECT

 public:
  explicit ManualOrderPage(ManualOrderParams params, QWidget* parent = nullptr);

  ManualOrderController& controller() { return holder(); }
  // Whether a drag starts when the handle is pressed and moved (wide windows), or only after a
  // long press (narrow ones).
  bool dragsAtOnce() const;
  // A finished drag of the row at `from`, released over the row at `to`.
  void dropped(int from, int to);
  // The row whose place lies under the card's vertical position `y`.
  int rowAt(int y) const;
  void goBack();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render() override;

  QString title_;
  QLabel* titleLabel_ = nullptr;
  QToolButton* back_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QWidget* notice_ = nullptr;
  QLabel* noticeText_ = nullptr;
  QPushButton* reload_ = nullptr;
  QFrame* card_ = nullptr;
  LazyRowList* rows_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  ButtonProgressIndicator* saving_ = nullptr;
};

}  // namespace tovik
