#include "pages/connect/routing/shared/routing_page_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "pages/connect/routing/shared/routing_layout_rules.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

RoutingBodyLimit::RoutingBodyLimit(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), child_(child), maxWidth_(maxWidth) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(0);
  row->addWidget(child_, 1);
  row->addStretch(0);
}

void RoutingBodyLimit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  child_->setMaximumWidth(limitedBodyWidth(event->size().width(), maxWidth_));
}

namespace {

// The error line's box: as tall as its text, at most a quarter of the window's height, and
// scrolling beyond that, so that a long message is never cut off. It shows and hides with the
// text, which the pages set as they set any label.
class RoutingErrorBox : public QScrollArea {
 public:
  explicit RoutingErrorBox(QLabel* text) : text_(text) {
    setObjectName(QStringLiteral("routing-page-error-box"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(text_);
    viewport()->setAutoFillBackground(false);
    text_->setAutoFillBackground(false);
    text_->installEventFilter(this);
    setVisible(!text_->isHidden());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == text_) {
      switch (event->type()) {
        case QEvent::ShowToParent:
          show();
          refit();
          break;
        case QEvent::HideToParent: hide(); break;
        case QEvent::Resize: refit(); break;
        default: break;
      }
    }
    return QScrollArea::eventFilter(watched, event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    refit();
  }

 private:
  void refit() {
    const int width = std::max(1, viewport()->width());
    const int wanted = text_->heightForWidth(width);
    const int cap = std::max(40, window()->height() / 4);
    const int height = std::min(wanted > 0 ? wanted : text_->sizeHint().height(), cap);
    if (height != this->height()) setFixedHeight(height);
  }

  QLabel* text_;
};

}  // namespace

RoutingPageFrame buildRoutingPageFrame(QWidget* page, const QString& title, QWidget* body, int bodyMaxWidth,
                                       QList<QPushButton*> actions, int actionsMaxWidth, QList<QWidget*> barActions) {
  RoutingPageFrame frame;
  setKitRole(page, KitRole::page);
  page->setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  frame.appBar = new PageAppBar(title, barActions);
  column->addWidget(frame.appBar);

  auto* padded = new QWidget;
  auto* paddedColumn = new QVBoxLayout(padded);
  paddedColumn->setContentsMargins(16, 16, 16, 18);
  frame.scroll = new QScrollArea(page);
  frame.scroll->setWidgetResizable(true);
  frame.scroll->setFrameShape(QFrame::NoFrame);
  frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frame.scroll->setWidget(new RoutingBodyLimit(padded, bodyMaxWidth));
  frame.scroll->widget()->setAutoFillBackground(false);
  frame.scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(frame.scroll, 1);
  // The body goes in once the frame around it stands: a widget moved to another parent is
  // styled again with everything it holds, and a screen's body holds most of the screen.
  paddedColumn->addWidget(body);
  paddedColumn->addStretch(1);

  frame.error = new QLabel;
  frame.error->setObjectName(QStringLiteral("routing-page-error"));
  frame.error->setWordWrap(true);
  frame.error->setContentsMargins(18, 8, 18, 8);
  setColorRole(frame.error, ColorRole::destructive);
  setTextStyle(frame.error, TextToken::routingRowDescription);
  frame.error->hide();
  column->addWidget(new RoutingErrorBox(frame.error));

  frame.actions = new PageActionBar(actions, 10, actionsMaxWidth);
  frame.actions->followColumn(padded);
  column->addWidget(frame.actions);
  return frame;
}

}  // namespace tovik
