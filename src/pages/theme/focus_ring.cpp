#include "pages/theme/focus_ring.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "pages/theme/color_manager.h"

namespace tovik {

namespace {

QPointer<FocusRing> gRing;  // deleted with a parent that goes away; made again on demand
QPointer<QApplication> gInstalledOn;
// Whether the focus last moved by the keyboard (Tab, Backtab, a shortcut) rather than by a
// click; a focus set by the program (a page opening, a dialog closing) leaves it as it was.
bool gKeyboard = false;
// Whether a key is down now. The toolkit also gives a window that comes up its first control
// "by Tab"; without a key pressed that is no keyboard move, and rings nothing.
bool gKeyDown = false;

bool isInput(const QWidget* widget) {
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
      qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
      widget->inherits("QsciScintilla")) {
    return true;
  }
  const auto* combo = qobject_cast<const QComboBox*>(widget);
  return combo && combo->isEditable();
}

// Reads why the focus moved: the focus-in event reaches its widget before the application
// announces the change.
class FocusReasons : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: gKeyDown = true; break;
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress: gKeyDown = false; break;
      default: break;
    }
    if (event->type() == QEvent::FocusIn) {
      switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason: gKeyboard = gKeyDown; break;
        // A click, or a window coming up (or back): no ring until a key moves the focus.
        case Qt::MouseFocusReason:
        case Qt::ActiveWindowFocusReason: gKeyboard = false; break;
        default: break;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

FocusRing::FocusRing() {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void FocusRing::install() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || gInstalledOn == app) return;
  gInstalledOn = app;
  app->installEventFilter(new FocusReasons(app));
  const auto follow = [](QWidget* now) {
    if (!gRing) {
      if (!now || (!fieldOf(now) && !(gKeyboard && controlOf(now)))) return;
      gRing = new FocusRing();
    }
    gRing->follow(now, gKeyboard);
  };
  QObject::connect(app, &QApplication::focusChanged, app, [follow](QWidget*, QWidget* now) { follow(now); });
  QObject::connect(&ColorManager::instance(), &ColorManager::changed, app, [] {
    if (gRing) gRing->update();
  });
  follow(QApplication::focusWidget());
}

FocusRing* FocusRing::current() { return gRing; }

QColor FocusRing::color(const AppPalette& palette) {
  QColor color = palette.primary;
  color.setAlphaF(static_cast<float>(color.alphaF() * kOpacity));
  return color;
}

QColor FocusRing::errorColor(const AppPalette& palette) {
  QColor color = palette.destructive;
  color.setAlphaF(static_cast<float>(color.alphaF() * kOpacity));
  return color;
}

QWidget* FocusRing::fieldOf(QWidget* focused) {
  // The focus may sit on a part of the input (the line edit inside a drop-down or spin box).
  for (QWidget* w = focused; w && w != focused->window(); w = w->parentWidget()) {
    if (isInput(w)) {
      QWidget* parent = w->parentWidget();
      while (parent && isInput(parent)) {
        w = parent;
        parent = parent->parentWidget();
      }
      return w;
    }
    if (w != focused) break;  // only the focused widget and its own input
  }
  return nullptr;
}

QWidget* FocusRing::controlOf(QWidget* focused) {
  if (!focused || fieldOf(focused) || focused->isWindow()) return nullptr;
  if ((focused->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) return nullptr;
  if (qobject_cast<QAbstractScrollArea*>(focused)) return nullptr;
  // An overlay covering all of its parent (a dialog's barrier) is a surface, not a control.
  const QWidget* parent = focused->parentWidget();
  if (parent && focused->geometry().contains(parent->rect())) return nullptr;
  return focused;
}

bool FocusRing::inError(const QWidget* field) {
  return field && (field->property("error").toBool() || field->property("invalid").toBool());
}

void FocusRing::unwatch() {
  for (const QPointer<QWidget>& w : watched_) {
    if (w) w->removeEventFilter(this);
  }
  watched_.clear();
}

void FocusRing::follow(QWidget* focused, bool keyboard) {
  QWidget* target = focused ? fieldOf(focused) : nullptr;
  const bool field = target != nullptr;
  if (!target && keyboard) target = controlOf(focused);
  unwatch();
  target_ = target;
  isField_ = field;
  if (!target || !target->parentWidget()) {
    hide();
    if (!target) setParent(nullptr);
    target_ = nullptr;
    return;
  }
  // The nearest ancestor the whole ring fits in; a scrolling viewport or the window at the most.
  QWidget* host = target->parentWidget();
  const QRect own(target->geometry());
  QRect inHost = field ? area(own) : controlArea(own);
  while (!host->isWindow() && !host->rect().contains(inHost)) {
    QWidget* up = host->parentWidget();
    if (!up || qobject_cast<QAbstractScrollArea*>(up)) break;
    inHost.translate(host->pos());
    host = up;
  }
  for (QWidget* w = target; w && w != host; w = w->parentWidget()) watched_ << w;
  watched_ << host;
  for (const QPointer<QWidget>& w : watched_) w->installEventFilter(this);
  if (parentWidget() != host) setParent(host);
  place();
}

void FocusRing::place() {
  QWidget* host = parentWidget();
  if (!target_ || !host || !target_->isVisibleTo(host) || !host->isVisible()) {
    hide();
    return;
  }
  const QRect own(target_->mapTo(host, QPoint(0, 0)), target_->size());
  setGeometry(isField_ ? area(own) : controlArea(own));
  show();
  raise();
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  const bool followed =
      std::any_of(watched_.begin(), watched_.end(), [watched](const QPointer<QWidget>& w) { return w == watched; });
  if (followed) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange: place(); break;
      case QEvent::ParentChange: follow(target_, !isField_); break;
      case QEvent::DynamicPropertyChange: update(); break;
      case QEvent::ChildAdded:
        // A widget added beside the ring later would cover it: the ring goes back on top.
        if (watched == parentWidget()) {
          QMetaObject::invokeMethod(
              this,
              [this] {
                if (isVisible()) raise();
              },
              Qt::QueuedConnection);
        }
        break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppPalette& palette = ColorManager::instance().palette();
  const QRectF outer = QRectF(rect());
  if (isField_) {
    // A band between the outer rounded edge and an inner edge kWidth further in.
    const QRectF inner = outer.adjusted(kWidth, kWidth, -kWidth, -kWidth);
    QPainterPath band;
    band.addRoundedRect(outer, kRadius, kRadius);
    QPainterPath hole;
    hole.addRoundedRect(inner, kRadius - kWidth, kRadius - kWidth);
    painter.fillPath(band.subtracted(hole), inError(target_) ? errorColor(palette) : color(palette));
    return;
  }
  // A line kControlWidth wide along the outer edge; round around a round control.
  const double half = kControlWidth / 2.0;
  const QRectF line = outer.adjusted(half, half, -half, -half);
  const bool round = target_ && target_->property("kitRole").toString() == QLatin1String("circleAction");
  const double radius = round ? line.height() / 2 : std::min(kControlRadius - half, line.height() / 2);
  painter.setPen(QPen(palette.ring, kControlWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(line, radius, radius);
}

}  // namespace tovik
