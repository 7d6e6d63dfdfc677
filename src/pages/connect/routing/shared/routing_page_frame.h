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

// Centres its child and limits it to maxWidth once 840 are available.
class RoutingBodyLimit : public QWidget {
  Q_OBJECT

 public:
  RoutingBodyLimit(QWidget* child, int maxWidth, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* child_;
  int maxWidth_;
};

struct RoutingPageFrame {
  PageAppBar* appBar = nullptr;
  QScrollArea* scroll = nullptr;
  QLabel* error = nullptr;
  PageActionBar* actions = nullptr;
};

// Lays the frame out on `page` (a page-coloured surface): the body scrolls, limited to
// bodyMaxWidth; the action bar is at most actionsMaxWidth wide.
RoutingPageFrame buildRoutingPageFrame(QWidget* page, const QString& title, QWidget* body, int bodyMaxWidth,
                                       QList<QPushButton*> actions, int actionsMaxWidth,
                                       QList<QWidget*> barActions = {});

}  // namespace tovik
