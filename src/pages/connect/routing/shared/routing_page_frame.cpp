#include "pages/connect/routing/shared/routing_page_frame.h"

#include <QAccessible>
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

RoutingBodyLimit::RoutingBodyLimit(int maxWidth, QWidget* parent)
    : QWidget(parent), child_(new QWidget(this)), maxWidth_(maxWidth) {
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
  explicit RoutingErrorBox(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("routing-page-error-box"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }

  // The text is made in the box's viewport, where it stays, before it is filled.
  QLabel* makeText() {
    text_ = new QLabel(viewport());
    return text_;
  }
  // Takes the text once it is set up.
  void hold() {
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

  QLabel* text_ = nullptr;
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
  // Each part is made in its place: a widget moved under another parent is styled again with
  // everything it holds.
  frame.appBar = new PageAppBar(title, barActions, nullptr, nullptr, page);
  column->addWidget(frame.appBar);

  frame.scroll = new QScrollArea(page);
  frame.scroll->setWidgetResizable(true);
  frame.scroll->setFrameShape(QFrame::NoFrame);
  frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* limit = new RoutingBodyLimit(bodyMaxWidth, frame.scroll->viewport());
  frame.scroll->setWidget(limit);
  limit->setAutoFillBackground(false);
  frame.scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(frame.scroll, 1);
  QWidget* padded = limit->column();
  auto* paddedColumn = new QVBoxLayout(padded);
  paddedColumn->setContentsMargins(16, 16, 16, 18);
  if (body) paddedColumn->addWidget(body);
  paddedColumn->addStretch(1);
  frame.bodyParent = padded;
  frame.bodyColumn = paddedColumn;

  const int errorIndex = column->count();
  frame.actions = new PageActionBar(actions, 10, actionsMaxWidth, std::nullopt, std::nullopt, page);
  frame.actions->followColumn(padded);
  column->addWidget(frame.actions);
  frame.error = RoutingErrorLine(page, column, errorIndex, frame.actions);
  return frame;
}

void RoutingErrorLine::make() {
  auto* box = new RoutingErrorBox(page_);
  text_ = box->makeText();
  text_->setObjectName(QStringLiteral("routing-page-error"));
  text_->setWordWrap(true);
  text_->setContentsMargins(18, 8, 18, 8);
  if (selectable_) text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setColorRole(text_, ColorRole::destructive);
  setTextStyle(text_, TextToken::routingRowDescription);
  box->hold();
  column_->insertWidget(index_, box);
  // Made last, it would come last in the Tab order: it stays before the action bar, after the last
  // widget before it that Tab stops at.
  if (!(box->focusPolicy() & Qt::TabFocus)) return;
  for (QWidget* before = next_->previousInFocusChain(); before && before != next_;
       before = before->previousInFocusChain()) {
    if (before != box && !box->isAncestorOf(before) && (before->focusPolicy() & Qt::TabFocus)) {
      QWidget::setTabOrder(before, box);
      return;
    }
  }
}

void RoutingErrorLine::show(const std::optional<QString>& error) {
  if (!error && !text_) return;
  if (!text_) make();
  setKitText(text_, error.value_or(QString()));
  text_->setVisible(error.has_value());
  if (error && error != shown_) {
    // Read out as soon as it appears.
    text_->setAccessibleName(*error);
    QAccessibleEvent alert(text_, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
  }
  shown_ = error;
}

}  // namespace tovik
