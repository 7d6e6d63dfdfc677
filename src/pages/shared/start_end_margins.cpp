/*
 * Applies margins given as start and end to a layout and keeps them right when its widget changes
 * direction. The first call for a widget creates a keeper object as its child; later calls find
 * that keeper and update it.
 */
#include "pages/shared/start_end_margins.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace tovik {

namespace {

// Lives as the widget's child and sets the layout's margins for the widget's direction.
class StartEndMarginsKeeper : public QObject {
 public:
  StartEndMarginsKeeper(QLayout* layout, int start, int top, int end, int bottom)
      : QObject(layout->parentWidget()), layout_(layout), start_(start), top_(top), end_(end), bottom_(bottom) {
    // The layout must already have a widget here; setStartEndMargins() checks this before it
    // creates a keeper.
    layout->parentWidget()->installEventFilter(this);
    apply();
  }

  void set(int start, int top, int end, int bottom) {
    start_ = start;
    top_ = top;
    end_ = end;
    bottom_ = bottom;
    apply();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutDirectionChange) apply();
    return QObject::eventFilter(watched, event);
  }

 private:
  void apply() {
    if (!layout_) return;
    const bool rightToLeft = layout_->parentWidget() && layout_->parentWidget()->isRightToLeft();
    // With start 24 and end 8, left and right become 24 and 8, or 8 and 24 in a right-to-left
    // widget.
    layout_->setContentsMargins(rightToLeft ? end_ : start_, top_, rightToLeft ? start_ : end_, bottom_);
  }

  QPointer<QLayout> layout_;
  int start_;
  int top_;
  int end_;
  int bottom_;
};

}  // namespace

void setStartEndMargins(QLayout* layout, int start, int top, int end, int bottom) {
  QWidget* widget = layout->parentWidget();
  if (!widget) {
    layout->setContentsMargins(start, top, end, bottom);
    return;
  }
  for (QObject* child : widget->children()) {
    // The keeper has no Q_OBJECT macro, so qobject_cast cannot be used to find it.
    if (auto* keeper = dynamic_cast<StartEndMarginsKeeper*>(child)) {
      keeper->set(start, top, end, bottom);
      return;
    }
  }
  new StartEndMarginsKeeper(layout, start, top, end, bottom);
}

}  // namespace tovik
