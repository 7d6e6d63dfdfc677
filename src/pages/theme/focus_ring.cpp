#include "pages/theme/focus_ring.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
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

bool isInput(const QWidget* widget) {
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
      qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
      widget->inherits("QsciScintilla")) {
    return true;
  }
  const auto* combo = qobject_cast<const QComboBox*>(widget);
  return combo && combo->isEditable();
}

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
  const auto follow = [](QWidget* now) {
    if (!gRing) {
      if (!now || !fieldOf(now)) return;
      gRing = new FocusRing();
    }
    gRing->follow(now);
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

void FocusRing::follow(QWidget* focused) {
  QWidget* field = focused ? fieldOf(focused) : nullptr;
  if (field_) field_->removeEventFilter(this);
  field_ = field;
  if (!field || !field->parentWidget()) {
    hide();
    if (!field) setParent(nullptr);
    field_ = nullptr;
    return;
  }
  field->installEventFilter(this);
  if (parentWidget() != field->parentWidget()) setParent(field->parentWidget());
  place();
}

void FocusRing::place() {
  if (!field_ || !field_->isVisible()) {
    hide();
    return;
  }
  setGeometry(area(field_->geometry()));
  show();
  raise();
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange: place(); break;
      case QEvent::ParentChange: follow(field_); break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A band between the outer rounded edge and an inner edge kWidth further in.
  const QRectF outer = QRectF(rect());
  const QRectF inner = outer.adjusted(kWidth, kWidth, -kWidth, -kWidth);
  QPainterPath band;
  band.addRoundedRect(outer, kRadius, kRadius);
  QPainterPath hole;
  hole.addRoundedRect(inner, kRadius - kWidth, kRadius - kWidth);
  painter.fillPath(band.subtracted(hole), color(ColorManager::instance().palette()));
}

}  // namespace tovik
