#pragma once

// The frame shared by the kit's dialogs: a surface with padding, a column that scrolls when the
// dialog is too tall, actions either pinned below that column or scrolling with it, and an
// optional close button in the top-end corner.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "pages/theme/style_roles.h"

namespace tovik {

class DialogSurface : public QFrame {
  Q_OBJECT

 public:
  // `kitRole` picks the surface's look in the style layer.
  DialogSurface(KitRole kitRole, int padding, int gap, QWidget* parent = nullptr);

  // The scrolling column (title, texts, content).
  QVBoxLayout* column() const { return column_; }
  // The actions; pinned below the column or at its end.
  void setActions(QWidget* actions, bool pinned);
  void setPinned(bool pinned);
  bool isPinned() const { return pinned_; }

  // A close button `size` square, `top` below the top and `end` from the end edge.
  QToolButton* addCloseButton(int size, int top, int end);
  QToolButton* closeButton() const { return close_; }

  // Square corners when true, rounded (8 px) otherwise, through the style layer. With the shape
  // motion on, a change while the surface is shown moves the corners over that motion.
  void setSquare(bool square);
  void setShapeMotion(bool on) { shapeMotion_ = on; }
  QVariantAnimation& shapeTransition() { return shapeTransition_; }
  // The corner radius on screen now.
  double cornerRadius() const { return cornerRadius_; }

  // Fades the surface in over the dialog-opening motion; once done the surface draws plainly.
  void playOpening();
  QVariantAnimation& opening() { return opening_; }

  // The height the surface wants at `width`.
  int desiredHeight(int width) const;
  // Sizes and centres the surface in `area` (at most `maxWidth` by `maxHeight`).
  void placeCentred(const QRect& area, int width, int maxHeight);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeCloseButton();
  void showRadius(double radius);

  int padding_;
  int gap_;
  QVBoxLayout* outer_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* columnWidget_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* actions_ = nullptr;
  bool pinned_ = true;
  QToolButton* close_ = nullptr;
  int closeTop_ = 0;
  int closeEnd_ = 0;
  bool shapeMotion_ = false;
  double cornerRadius_ = 8;
  QVariantAnimation shapeTransition_;
  QVariantAnimation opening_;
};

// Two buttons side by side (aligned to the end, `gap` apart) or stacked full width.
class DialogButtonRow : public QWidget {
  Q_OBJECT

 public:
  explicit DialogButtonRow(int gap, QWidget* parent = nullptr);
  void addButton(QPushButton* button);
  void setStacked(bool stacked);
  bool isStacked() const { return stacked_; }
  QList<QPushButton*> buttons() const { return buttons_; }

 private:
  void rebuild();

  int gap_;
  bool stacked_ = false;
  QList<QPushButton*> buttons_;
};

// The laid-out width of a button label in the control text style.
double controlLabelWidth(const QString& label, const QWidget* context);

// `child` with `endPadding` of room at its end side (the right, or the left in right-to-left
// layouts), so that it never runs under a close button there.
QWidget* withEndPadding(QWidget* child, int endPadding, QWidget* parent = nullptr);

// A text label in a token style and palette colour, on its window's start side whatever its text
// (start_aligned_label.h).
QLabel* kitLabel(const QString& text, TextToken textStyle, ColorRole colorRole, QWidget* parent = nullptr);

}  // namespace tovik
