/*
 * Shows a short message over the bottom of a window and hides it after a fixed time. of() finds
 * the window's toaster or creates it, so callers in one window share a single instance and a new
 * message replaces the current one. show() fills in the text, places the widget and starts the
 * timer; the window's resize events place it again while it is visible.
 */
#include "pages/shared/kit_text.h"
#include "pages/shared/toaster.h"

#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>

#include "pages/shared/feedback_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kEdgeGap = 16;  // between the toast and the window's edges

}  // namespace

Toaster::Toaster(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("toaster"));
  setKitRole(this, KitRole::toast);
  // A plain QWidget subclass needs this attribute to paint a style sheet background.
  setAttribute(Qt::WA_StyledBackground, true);
  // Clicks pass through to the controls the toast covers.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(ToastMetrics::paddingStart, ToastMetrics::paddingTop, ToastMetrics::paddingEnd,
                             ToastMetrics::paddingBottom);
  layout->setSpacing(ToastMetrics::iconGap);
  icon_ = new QLabel(this);
  icon_->setFixedSize(ToastMetrics::iconSize, ToastMetrics::iconSize);
  text_ = new QLabel(this);
  text_->setWordWrap(true);
  setTextStyle(text_, TextToken::rowValue);
  setColorRole(text_, ColorRole::popoverForeground);
  layout->addWidget(icon_, 0, Qt::AlignTop);
  layout->addWidget(text_, 1, Qt::AlignTop);
  timer_.setSingleShot(true);
  timer_.setInterval(ToastMetrics::durationMs);
  connect(&timer_, &QTimer::timeout, this, &Toaster::dismiss);
  window->installEventFilter(this);
  hide();
}

Toaster* Toaster::of(QWidget* context) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  // Relies on the object name set in the constructor. Looking at direct children alone keeps a
  // toaster deeper in the widget tree from being taken for this window's.
  if (auto* existing = window->findChild<Toaster*>(QStringLiteral("toaster"), Qt::FindDirectChildrenOnly)) {
    return existing;
  }
  return new Toaster(window);
}

void Toaster::show(const QString& message) {
  // Drawn anew for each message, so the icon follows the current palette and the screen's pixel
  // ratio.
  icon_->setPixmap(kitGlyph(KitGlyph::info, ToastMetrics::iconSize, ColorManager::instance().palette().primary,
                            devicePixelRatioF()));
  setKitText(text_, message);
  // Qualified because show(const QString&) hides the base class's show().
  QWidget::show();
  place();
  raise();
  // Starting a running timer restarts it, so a replacing message gets the full time.
  timer_.start();
}

void Toaster::dismiss() {
  timer_.stop();
  hide();
}

QString Toaster::message() const { return kitText(text_); }

void Toaster::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  const ToastLayout layout = toastLayout(window->width());
  const int minWidth = int(layout.minWidth);
  const int maxWidth = int(layout.maxWidth);
  const int chrome =
      ToastMetrics::paddingStart + ToastMetrics::paddingEnd + ToastMetrics::iconSize + ToastMetrics::iconGap;
  // The content's natural width, held between the layout's limits; longer messages wrap.
  const int natural = text_->fontMetrics().horizontalAdvance(text_->text()) + chrome + 2;
  // std::clamp requires its lower limit not to exceed the upper one, hence the inner max. With
  // limits 240 and 420, a natural width of 180 becomes 240 and one of 600 becomes 420, where the
  // text wraps.
  const int width = std::clamp(natural, minWidth, std::max(minWidth, maxWidth));
  const int textWidth = std::max(0, width - chrome);
  text_->setFixedWidth(textWidth);
  // The height depends on the wrapped text, so the width is settled first; a single short line is
  // still given at least the icon's height.
  const int height = std::max(text_->heightForWidth(textWidth), ToastMetrics::iconSize) + ToastMetrics::paddingTop +
                     ToastMetrics::paddingBottom;
  // In a window 1000 wide, a toast of 300 sits at 350 when centred and at 1000 - 300 - 16 = 684
  // otherwise.
  const int x = layout.placement == ToastLayout::Placement::bottomCenter ? (window->width() - width) / 2
                                                                         : window->width() - width - kEdgeGap;
  setGeometry(x, window->height() - height - kEdgeGap, width, height);
}

bool Toaster::eventFilter(QObject* watched, QEvent* event) {
  // A hidden toast needs no placing here, since show() places it again.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace tovik
