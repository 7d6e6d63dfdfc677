/*
 * Builds the dialog frame from two nested box layouts: an outer one holding a scroll area, and a
 * column inside that scroll area. The actions move between the two layouts depending on whether
 * they are pinned, and desiredHeight adds up the same parts so that placeCentred can size the
 * frame before it is laid out. Two animations drive the look, one for the corner radius through a
 * temporary style sheet and one for the opening fade through an opacity effect. The button row and
 * the label helpers at the end serve the dialogs' content.
 */
#include "pages/shared/dialog_surface.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "pages/shared/kit_text.h"
#include "pages/shared/start_aligned_label.h"
#include "pages/theme/app_motion.h"
#include "pages/theme/app_style.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr double kRoundedRadius = 8;

}  // namespace

DialogSurface::DialogSurface(KitRole kitRole, int padding, int gap, QWidget* parent)
    : QFrame(parent), padding_(padding), gap_(gap) {
  setKitRole(this, kitRole);
  setAttribute(Qt::WA_StyledBackground, true);
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(padding, padding, padding, padding);
  outer_->setSpacing(gap);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  columnWidget_ = new QWidget(scroll_);
  column_ = new QVBoxLayout(columnWidget_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(gap);
  scroll_->setWidget(columnWidget_);
  // The scroll area has the only stretch, so when the dialog gets less than desiredHeight the
  // column shrinks and scrolls while pinned actions keep their place.
  outer_->addWidget(scroll_, 1);

  const AppMotion shape = AppMotion::dialogShape();
  shapeTransition_.setDuration(shape.durationMs);
  shapeTransition_.setEasingCurve(shape.curve);
  connect(&shapeTransition_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { showRadius(value.toDouble()); });
  connect(&shapeTransition_, &QVariantAnimation::finished, this,
          [this] { showRadius(shapeTransition_.endValue().toDouble()); });

  const AppMotion open = AppMotion::dialogOpen();
  opening_.setDuration(open.durationMs);
  opening_.setEasingCurve(open.curve);
  opening_.setStartValue(0.0);
  opening_.setEndValue(1.0);
  connect(&opening_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) effect->setOpacity(value.toDouble());
  });
  // Removing the effect also deletes it, which is why the handler above looks the effect up each
  // time instead of keeping a pointer.
  connect(&opening_, &QVariantAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
}

void DialogSurface::setActions(QWidget* actions, bool pinned) {
  actions_ = actions;
  // setPinned returns early when the flag does not change. pinned_ starts true, so without this
  // flip the first actions set as pinned would never enter a layout.
  pinned_ = !pinned;  // force a move
  setPinned(pinned);
}

void DialogSurface::setPinned(bool pinned) {
  if (!actions_ || pinned == pinned_) {
    pinned_ = pinned;
    return;
  }
  pinned_ = pinned;
  // The actions sit in at most one of the two layouts, and removeWidget does nothing in a layout
  // that lacks the widget, so both can be asked.
  outer_->removeWidget(actions_);
  column_->removeWidget(actions_);
  if (pinned) {
    outer_->addWidget(actions_);
  } else {
    column_->addWidget(actions_);
  }
}

QToolButton* DialogSurface::addCloseButton(int size, int top, int end) {
  close_ = new QToolButton(this);
  setKitRole(close_, KitRole::closeButton);
  close_->setFixedSize(size, size);
  close_->setAutoRaise(true);
  closeTop_ = top;
  closeEnd_ = end;
  placeCloseButton();
  close_->raise();
  // A column too tall for the dialog scrolls; its scroll bar begins below the close button
  // instead of running under it.
  auto* clearance = new QWidget;
  // The scroll area starts padding_ below the top, so that much of the button's extent is already
  // cleared. With size 40, top 12, padding 24 and gap 8 the spacer is 12 + 40 - 24 + 8 = 36 high.
  // A button that ends inside the padding could give a negative sum, hence the floor of 0.
  clearance->setFixedHeight(std::max(0, top + size - padding_ + gap_));
  scroll_->addScrollBarWidget(clearance, Qt::AlignTop);
  // The surface's height is the column's (desiredHeight): the scroll area takes what is left,
  // whatever its scroll bar's parts would ask for.
  scroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  return close_;
}

// The property is invalid until the first call, so that call always applies the shape, and does so
// at once. Later calls jump as well when the surface is hidden or the shape motion is off;
// otherwise the radius is animated.
void DialogSurface::setSquare(bool square) {
  const QVariant before = property("square");
  if (before.isValid() && before.toBool() == square) return;
  setProperty("square", square);
  const double target = square ? 0 : kRoundedRadius;
  if (shapeMotion_ && before.isValid() && isVisible()) {
    // Continue from the corners on screen, also when a change comes mid-way.
    shapeTransition_.stop();
    shapeTransition_.setStartValue(cornerRadius_);
    shapeTransition_.setEndValue(target);
    shapeTransition_.start();
    return;
  }
  shapeTransition_.stop();
  cornerRadius_ = target;
  setStyleSheet(QString());
  // A style sheet rule that selects on a dynamic property is not matched again when the property
  // changes; unpolish and polish make the style do so.
  style()->unpolish(this);
  style()->polish(this);
}

void DialogSurface::showRadius(double radius) {
  cornerRadius_ = radius;
  // The last step of a run already equals the end value, so the temporary rule is dropped there,
  // and the finished handler comes to the same result.
  if (shapeTransition_.state() != QAbstractAnimation::Running || radius == shapeTransition_.endValue().toDouble()) {
    // At rest the style layer's own rule for the shape holds.
    setStyleSheet(QString());
  } else {
    // The selector names this surface's role, so children with other roles keep their own corners.
    setStyleSheet(QStringLiteral("*[kitRole=\"%1\"] { border-radius: %2px; }")
                      .arg(property("kitRole").toString())
                      .arg(radius, 0, 'f', 2));
  }
  style()->unpolish(this);
  style()->polish(this);
  update();
}

void DialogSurface::playOpening() {
  auto* effect = new QGraphicsOpacityEffect(this);
  // The effect starts fully transparent so that no opaque frame shows before the first animation
  // step. Installing it deletes an effect left from an opening that was still running.
  effect->setOpacity(0);
  setGraphicsEffect(effect);
  opening_.stop();
  opening_.setCurrentTime(0);
  opening_.start();
}

// Unpinned actions are part of the column and already counted in its height; only pinned ones add
// a gap and their own height. With padding 24, gap 8, a column of 200 and pinned actions of 40 the
// result is 48 + 200 + 48 + 2 = 298.
int DialogSurface::desiredHeight(int width) const {
  const int inner = std::max(0, width - 2 * padding_);
  int height = 2 * padding_;
  const int columnHeight = column_->hasHeightForWidth() ? column_->heightForWidth(inner) : column_->sizeHint().height();
  height += columnHeight;
  if (actions_ && pinned_) {
    const int actionsHeight =
        actions_->hasHeightForWidth() ? actions_->heightForWidth(inner) : actions_->sizeHint().height();
    height += gap_ + actionsHeight;
  }
  return height + 2;  // the border
}

void DialogSurface::placeCentred(const QRect& area, int width, int maxHeight) {
  // The width is limited first because the wrapped height depends on it. In an area of 1000 by 700
  // at the origin, a surface 520 wide and 298 high lands at x 240, y 201.
  width = std::max(0, std::min(width, area.width()));
  const int height = std::max(0, std::min({desiredHeight(width), maxHeight, area.height()}));
  setGeometry(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height);
}

void DialogSurface::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  placeCloseButton();
}

void DialogSurface::placeCloseButton() {
  if (!close_) return;
  // The end edge is the left one in right-to-left layouts. At a width of 520, with an end distance
  // of 12 and a 40 pixel button, x is 12 there and 468 otherwise.
  const int x = layoutDirection() == Qt::RightToLeft ? closeEnd_ : width() - closeEnd_ - close_->width();
  close_->move(x, closeTop_);
  close_->raise();
}

DialogButtonRow::DialogButtonRow(int gap, QWidget* parent) : QWidget(parent), gap_(gap) {
  auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(gap_);
}

void DialogButtonRow::addButton(QPushButton* button) {
  button->setParent(this);
  buttons_.append(button);
  rebuild();
}

void DialogButtonRow::setStacked(bool stacked) {
  if (stacked == stacked_) return;
  stacked_ = stacked;
  rebuild();
}

void DialogButtonRow::rebuild() {
  // Deleting a layout item does not delete its widget, so the buttons survive and are added again
  // from buttons_ in their original order.
  auto* layout = static_cast<QBoxLayout*>(this->layout());
  while (layout->count() > 0) delete layout->takeAt(0);
  layout->setDirection(stacked_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  // The leading stretch takes the spare width and pushes the buttons to the end side.
  if (!stacked_) layout->addStretch(1);
  for (QPushButton* button : buttons_) {
    button->setSizePolicy(stacked_ ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(button);
  }
}

double controlLabelWidth(const QString& label, const QWidget* context) {
  double scale = 1.0;
  if (const auto* style = qobject_cast<const AppStyle*>(QApplication::style())) scale = style->theme().textScale;
  TextStyle control = AppTypography::control();
  // The size is rounded to a whole number after scaling, so 14 at a scale of 1.3 is measured as
  // 18.
  control.size = int(std::lround(control.size * scale));
  const QFontMetricsF metrics(AppTypography::font(control));
  Q_UNUSED(context);
  return metrics.horizontalAdvance(label);
}

QWidget* withEndPadding(QWidget* child, int endPadding, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QHBoxLayout(box);  // box layouts mirror in right-to-left layouts
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child, 1);
  layout->addSpacing(endPadding);
  return box;
}

QLabel* kitLabel(const QString& text, TextToken textStyle, ColorRole colorRole, QWidget* parent) {
  auto* label = new StartAlignedLabel(QString(), parent);
  setKitText(label, text);
  label->setWordWrap(true);
  setTextStyle(label, textStyle);
  setColorRole(label, colorRole);
  return label;
}

}  // namespace tovik
