#pragma once

// The frame of the routing pages: the app bar, a scrolling body whose width is limited once the
// window is wide enough, an optional error line (in a box of at most a quarter of the window's
// height that scrolls), and the action bar.

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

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

// The error line between the body and the action bar. Its box is made the first time there is an
// error to show: most opens never show one, and the box was a share of every open.
class RoutingErrorLine {
 public:
  RoutingErrorLine() = default;
  RoutingErrorLine(QWidget* page, QVBoxLayout* column, int index, QWidget* next)
      : page_(page), column_(column), index_(index), next_(next) {}

  // The text can be selected with the mouse (set before the first error).
  void setSelectable(bool selectable) { selectable_ = selectable; }
  // Shows the error, none hides the line; a new error is read out as it appears.
  void show(const std::optional<QString>& error);
  // The line's text, none before the first error.
  QLabel* label() const { return text_; }

 private:
  void make();

  QWidget* page_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  int index_ = 0;
  // The widget after the line in the page's focus order.
  QWidget* next_ = nullptr;
  bool selectable_ = false;
  QLabel* text_ = nullptr;
  std::optional<QString> shown_;
};

struct RoutingPageFrame {
  PageAppBar* appBar = nullptr;
  QScrollArea* scroll = nullptr;
  // The scrolling column and its layout: a body made here, in place, is styled once.
  QWidget* bodyParent = nullptr;
  QVBoxLayout* bodyColumn = nullptr;
  RoutingErrorLine error;
  PageActionBar* actions = nullptr;
};

// Lays the frame out on `page` (a page-coloured surface): the body scrolls, limited to
// bodyMaxWidth; the action bar is at most actionsMaxWidth wide. Without a body, the page makes its
// own inside bodyParent and puts it first in bodyColumn.
RoutingPageFrame buildRoutingPageFrame(QWidget* page, const QString& title, QWidget* body, int bodyMaxWidth,
                                       QList<QPushButton*> actions, int actionsMaxWidth,
                                       QList<QWidget*> barActions = {});

}  // namespace tovik
