#pragma once

// The frame of the routing pages: the app bar, a scrolling body whose width is limited once the
// window is wide enough, an optional error line (in a box of at most a quarter of the window's
// height that scrolls), and the action bar.

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tovik {

class PageActionBar;
class PageAppBar;

// Centres its column and limits it to maxWidth once 840 are available. The column is made inside
// it, so that what the column holds is styled where it stays.
class RoutingBodyLimit : public QWidget {
  Q_OBJECT

 public:
  explicit RoutingBodyLimit(int maxWidth, QWidget* parent = nullptr);
  QWidget* column() const { return child_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* child_;
  int maxWidth_;
};

struct RoutingPageFrame {
  PageAppBar* appBar = nullptr;
  QScrollArea* scroll = nullptr;
  // The scrolling column and its layout: a body made here, in place, is styled once.
  QWidget* bodyParent = nullptr;
  QVBoxLayout* bodyColumn = nullptr;
  QLabel* error = nullptr;
  PageActionBar* actions = nullptr;
};

// Lays the frame out on `page` (a page-coloured surface): the body scrolls, limited to
// bodyMaxWidth; the action bar is at most actionsMaxWidth wide. Without a body, the page makes its
// own inside bodyParent and puts it first in bodyColumn.
RoutingPageFrame buildRoutingPageFrame(QWidget* page, const QString& title, QWidget* body, int bodyMaxWidth,
                                       QList<QPushButton*> actions, int actionsMaxWidth,
                                       QList<QWidget*> barActions = {});

}  // namespace tovik
