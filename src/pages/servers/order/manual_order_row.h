#pragma once

// One row of the manual order page: a drag handle at the start, the item's label (two lines at
// most) and the move-up and move-down buttons at the end. The page's list hands a row on to
// other items as it scrolls and after a move (showItem).

#include <QElapsedTimer>
#include <QLabel>
#include <QPoint>
#include <QWidget>

#include "pages/servers/order/manual_order_params.h"

class QToolButton;

namespace tovik {

class ManualOrderPage;

// The handle: paints a grip and turns a press-and-move (after a long press on narrow windows)
// into a drag that ends with the page's `dropped`.
class ManualOrderHandle : public QWidget {
  Q_OBJECT

 public:
  ManualOrderHandle(ManualOrderPage* page, QWidget* parent = nullptr);
  bool dragging() const { return dragging_; }
  void setIndex(int index) { index_ = index; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ManualOrderPage* page_;
  int index_ = 0;
  bool pressed_ = false;
  bool dragging_ = false;
  QPoint pressAt_;
  QElapsedTimer pressTime_;
};

class ManualOrderRow : public QWidget {
  Q_OBJECT

 public:
  explicit ManualOrderRow(ManualOrderPage* page, QWidget* parent = nullptr);
  // The item at `index` of `count`; nothing moves while busy.
  void showItem(const ManualOrderItem& item, int index, int count, bool busy);

  ManualOrderHandle* handle() const { return handle_; }
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString text_;
  int index_ = 0;
  ManualOrderHandle* handle_ = nullptr;
  QLabel* label_ = nullptr;
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;
};

}  // namespace tovik
