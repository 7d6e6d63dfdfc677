#pragma once

// The kit's focus ring. Around a text input it is a band 3 px wide in the primary colour at 30 %
// (the error colour while the field shows an error), whose outer edge stands 5 px outside the
// field, with rounded corners of 12 px. Around any other control (a button, a switch, a row) it
// is a 2-px line in the ring colour 1 px outside the control, shown when the focus came from the
// keyboard: a click does not ring what it pressed, and a focused button never looks selected.
// A style sheet can only draw inside a widget, so the ring is a small overlay beside the focused
// widget that follows it, stays above its neighbours and lets every click through. It lies in
// the nearest ancestor with room for all of it, so a tight container does not cut it, but not
// beyond a scrolling viewport, which still hides what scrolled away.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "pages/theme/app_palette.h"

namespace tovik {

class FocusRing : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 3;
  static constexpr int kOutset = 5;
  static constexpr double kRadius = 12;
  static constexpr double kOpacity = 0.30;
  static constexpr int kControlWidth = 2;
  static constexpr int kControlOutset = 3;
  static constexpr double kControlRadius = 10;

  // Makes the ring follow the keyboard focus of the application; later calls do nothing.
  static void install();
  // The ring of the application (null before install); for the look's tests.
  static FocusRing* current();

  // The area the ring covers for a field at `field` (in the field's parent's coordinates).
  static QRect area(const QRect& field) { return field.adjusted(-kOutset, -kOutset, kOutset, kOutset); }
  // The same for another control.
  static QRect controlArea(const QRect& control) {
    return control.adjusted(-kControlOutset, -kControlOutset, kControlOutset, kControlOutset);
  }
  static QColor color(const AppPalette& palette);
  // The band of a field that shows an error.
  static QColor errorColor(const AppPalette& palette);
  // Text inputs get the ring: line and text edits, spin boxes and editable drop-downs. For a
  // widget inside one of them (the line edit of a drop-down) the input itself; else null.
  static QWidget* fieldOf(QWidget* focused);
  // The control a keyboard focus on `focused` rings when it is no field: a widget that takes
  // focus by Tab and is not a surface (a scrolling area, a window, an overlay covering its
  // parent). Null for a field and for anything else.
  static QWidget* controlOf(QWidget* focused);
  // Whether the field shows an error (its "error" or "invalid" property).
  static bool inError(const QWidget* field);

  // The widget ringed now (a field or a control), or null.
  QWidget* field() const { return target_; }
  bool ringsField() const { return isField_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FocusRing();
  void follow(QWidget* focused, bool keyboard);
  void place();
  void unwatch();

  QPointer<QWidget> target_;
  bool isField_ = true;
  // The widgets between the ringed one and the ring's parent: their moves move the ring.
  QList<QPointer<QWidget>> watched_;
};

}  // namespace tovik
