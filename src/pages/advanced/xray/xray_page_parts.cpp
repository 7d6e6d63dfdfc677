/*
 * Builds the scrolling page frame and the small labels, columns and buttons placed on it. The
 * frame stacks the app bar, the scroll area and an optional bottom bar once, in its constructor;
 * after that a resize changes only the margins around the body, which follow the window's width.
 */
#include "pages/advanced/xray/xray_page_parts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_typography.h"

namespace tovik {

bool isNarrowWindow(double windowWidth) { return windowWidth <= 720; }

double xrayPageGutter(double windowWidth) {
  return isNarrowWindow(windowWidth) ? 14 : AppSpacing::advancedDesktopGutter(windowWidth);
}

QLabel* xrayText(const QString& text, TextToken token, ColorRole role, bool selectable) {
  auto* label = newKitLabel(text);
  label->setWordWrap(true);
  setTextStyle(label, token);
  setColorRole(label, role);
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

QVBoxLayout* xrayColumn(QWidget* widget, int spacing) {
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

QPushButton* xrayButton(const QString& label, const QString& key, std::optional<ButtonVariant> variant) {
  auto* button = newKitButton(label);
  button->setObjectName(key);
  button->setAccessibleName(label);
  if (variant) setVariant(button, *variant);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

XrayPageFrame::XrayPageFrame(PageAppBar* appBar, QWidget* body, double maxWidth, QWidget* bottomBar, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea), content_(new QWidget), body_(body), maxWidth_(maxWidth) {
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(appBar);
  // The content takes the viewport's width, so the body reflows instead of scrolling sideways.
  // With the horizontal bar off, anything that cannot shrink to that width is cut off.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* row = new QHBoxLayout(content_);
  row->addStretch(1);
  // The body outweighs the side stretches 100 to 1 until it reaches its maximum width; the rest
  // then goes equally to both sides and keeps it centred.
  row->addWidget(body_, 100);
  row->addStretch(1);
  body_->setMaximumWidth(int(maxWidth_));
  scroll_->setWidget(content_);
  outer->addWidget(scroll_, 1);
  if (bottomBar) {
    // Its buttons end where the body's column ends.
    if (auto* bar = qobject_cast<PageActionBar*>(bottomBar)) bar->followColumn(body_);
    outer->addWidget(bottomBar);
  }
}

void XrayPageFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double width = event->size().width();
  const int gutter = int(xrayPageGutter(width));
  // The layout here is the row installed in the constructor, so the margins surround body and
  // stretches together. A width of 720 still counts as narrow: 14 at the sides, 24 below.
  content_->layout()->setContentsMargins(gutter, 20, gutter, isNarrowWindow(width) ? 24 : 28);
}

}  // namespace tovik
