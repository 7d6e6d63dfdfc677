#include "pages/shared/widgets/left_to_right_painting.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace tovik {

namespace {

class LeftToRightPainting : public QObject {
 public:
  explicit LeftToRightPainting(QWidget& area) : QObject(&area), area_(area) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &area_ || event->type() != QEvent::Paint || inside_) return false;
    if (QGuiApplication::layoutDirection() == Qt::LeftToRight) return false;
    // The widget paints again, through a left-to-right painter: a painter begun on a widget that
    // is rendered through another one shares that one's state, its direction included. It is in
    // its paint event already, so the second paint is no recursion.
    const QRegion region = static_cast<QPaintEvent*>(event)->region();
    inside_ = true;
    QPainter painter(&area_);
    painter.setLayoutDirection(Qt::LeftToRight);
    // The rendering places the region by the painter's device, without the offset at which the
    // widget lies in what is painted now (the window, or the picture of a parent).
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPoint offset = (painter.deviceTransform().map(QPointF(0, 0)) / ratio).toPoint();
    area_.setAttribute(Qt::WA_WState_InPaintEvent, false);
    area_.render(&painter, region.boundingRect().topLeft() + offset, region, QWidget::RenderFlags());
    area_.setAttribute(Qt::WA_WState_InPaintEvent, true);
    inside_ = false;
    return true;
  }

 private:
  QWidget& area_;
  bool inside_ = false;
};

}  // namespace

void paintLeftToRight(QWidget& area) { area.installEventFilter(new LeftToRightPainting(area)); }

}  // namespace tovik
