#pragma once

// The kit's focus ring around text inputs: a band 3 px wide in the primary colour at 30 %,
// whose outer edge stands 5 px outside the field, with rounded corners of 12 px. A style sheet
// can only draw inside a widget, so the ring is a small overlay beside the focused field that
// follows it and lets every click through.

#include <QColor>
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

  // Makes the ring follow the keyboard focus of the application; later calls do nothing.
  static void install();
  // The ring of the application (null before install); for the look's tests.
  static FocusRing* current();

  // The area the ring covers for a field at `field` (in the field's parent's coordinates).
  static QRect area(const QRect& field) { return field.adjusted(-kOutset, -kOutset, kOutset, kOutset); }
  static QColor color(const AppPalette& palette);
  // Text inputs get the ring: line and text edits, spin boxes and editable drop-downs. For a
  // widget inside one of them (the line edit of a drop-down) the input itself; else null.
  static QWidget* fieldOf(QWidget* focused);

  QWidget* field() const { return field_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FocusRing();
  void follow(QWidget* focused);
  void place();

  QPointer<QWidget> field_;
};

}  // namespace tovik
