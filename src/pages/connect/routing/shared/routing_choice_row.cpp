#include "pages/connect/routing/shared/routing_choice_row.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "pages/shared/controls/accessible_control.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr double kDisabledOpacity = 0.48;

}  // namespace

RoutingChoiceRow::RoutingChoiceRow(Options options, QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  // One of the exclusive options of its card.
  setAccessibleControl(this, AccessibleControl::choice());
  setMinimumHeight(56);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 8, 18, 8);
  row->setSpacing(12);
  badge_ = new QLabel;
  badge_->setLayoutDirection(Qt::LeftToRight);
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setFixedSize(34, 26);
  setKitRole(badge_, KitRole::controlFrame);
  setTextStyle(badge_, TextToken::routingRowValue);
  badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(badge_);
  icon_ = new QLabel;
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon_);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  title_ = new QLabel;
  title_->setWordWrap(true);
  setTextStyle(title_, TextToken::routingRowTitle);
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  text->addWidget(title_);
  detail_ = new QLabel;
  setTextStyle(detail_, TextToken::routingRowDescription);
  setColorRole(detail_, ColorRole::mutedForeground);
  detail_->setAttribute(Qt::WA_TransparentForMouseEvents);
  detail_->setMinimumWidth(0);
  detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  text->addWidget(detail_);
  row->addLayout(text, 1);
  mark_ = new QLabel;
  mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
  mark_->setFixedSize(20, 20);
  row->addWidget(mark_);
  setOptions(std::move(options));
}

void RoutingChoiceRow::setOptions(Options options) {
  if (shown_ && options == options_) return;
  shown_ = true;
  options_ = std::move(options);
  setObjectName(options_.key);
  setChecked(options_.selected);
  setEnabled(options_.enabled);
  setAccessibleName(options_.title);
  setAccessibleDescription(options_.detail);
  setCursor(options_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  badge_->setVisible(options_.badge.has_value());
  if (options_.badge) setKitText(badge_, *options_.badge);
  icon_->setVisible(!options_.badge && options_.icon);
  if (!options_.badge && options_.icon && iconGlyph_ != options_.icon) {
    icon_->setPixmap(kitThemeIcon(*options_.icon, &AppPalette::iconForeground).pixmap(20, 20));
    iconGlyph_ = options_.icon;
  }
  if (options_.titleIsName) {
    setKitValue(title_, options_.title);
  } else {
    setKitText(title_, options_.title);
  }
  if (options_.detailLeftToRight) {
    detail_->setLayoutDirection(Qt::LeftToRight);
    detail_->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  } else {
    detail_->unsetLayoutDirection();
    detail_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  elide();
  if (mark_->pixmap().isNull() == options_.selected) {
    mark_->setPixmap(options_.selected ? kitThemeIcon(KitGlyph::check, &AppPalette::primary).pixmap(20, 20)
                                       : QPixmap());
  }
  if (!options_.enabled && !graphicsEffect()) {
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(kDisabledOpacity);
    setGraphicsEffect(fade);
  } else if (options_.enabled && graphicsEffect()) {
    setGraphicsEffect(nullptr);
  }
  update();
}

QSize RoutingChoiceRow::sizeHint() const { return QSize(320, qMax(56, layout()->sizeHint().height())); }

void RoutingChoiceRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const AppPalette& palette = ColorManager::instance().palette();
  if (options_.selected) {
    painter.fillRect(rect(), palette.selectedRow);
  } else if (underMouse() && isEnabled()) {
    painter.fillRect(rect(), palette.hover);
  }
  if (!options_.selected) {
    // The ring of an unchosen row.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.borderStrong, 1.5));
    painter.drawEllipse(QRectF(mark_->geometry()).adjusted(2, 2, -2, -2));
  }
}

void RoutingChoiceRow::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  elide();
}

void RoutingChoiceRow::elide() {
  const int width = detail_->width();
  if (width <= 0) {
    setKitText(detail_, options_.detail);
    return;
  }
  setKitText(detail_, detail_->fontMetrics().elidedText(options_.detail, Qt::ElideRight, width));
}

}  // namespace tovik
