#include "pages/connect/routing/shared/routing_choice_row.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr double kDisabledOpacity = 0.48;

}  // namespace

RoutingChoiceRow::RoutingChoiceRow(Options options, QWidget* parent)
    : QAbstractButton(parent), options_(std::move(options)) {
  if (!options_.key.isEmpty()) setObjectName(options_.key);
  setCheckable(true);
  setChecked(options_.selected);
  setEnabled(options_.enabled);
  setAccessibleName(options_.title);
  setAccessibleDescription(options_.detail);
  setCursor(options_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setMinimumHeight(56);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 8, 18, 8);
  row->setSpacing(12);
  if (options_.badge) {
    auto* badge = new QLabel(*options_.badge);
    badge->setLayoutDirection(Qt::LeftToRight);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(34, 26);
    setKitRole(badge, KitRole::controlFrame);
    setTextStyle(badge, TextToken::routingRowValue);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(badge);
  } else if (options_.icon) {
    auto* icon = new QLabel;
    icon->setPixmap(kitThemeIcon(*options_.icon, &AppPalette::iconForeground).pixmap(20, 20));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
  }
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* title = new QLabel(options_.title);
  title->setWordWrap(true);
  setTextStyle(title, TextToken::routingRowTitle);
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  text->addWidget(title);
  detail_ = new QLabel(options_.detail);
  if (options_.detailLeftToRight) {
    detail_->setLayoutDirection(Qt::LeftToRight);
    detail_->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  setTextStyle(detail_, TextToken::routingRowDescription);
  setColorRole(detail_, ColorRole::mutedForeground);
  detail_->setAttribute(Qt::WA_TransparentForMouseEvents);
  detail_->setMinimumWidth(0);
  detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  text->addWidget(detail_);
  row->addLayout(text, 1);
  auto* mark = new QLabel;
  mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (options_.selected) {
    mark->setPixmap(kitThemeIcon(KitGlyph::check, &AppPalette::primary).pixmap(20, 20));
  } else {
    mark->setFixedSize(20, 20);
  }
  row->addWidget(mark);
  if (!options_.enabled) {
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(kDisabledOpacity);
    setGraphicsEffect(fade);
  }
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
    const QWidget* mark = layout()->itemAt(layout()->count() - 1)->widget();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.borderStrong, 1.5));
    painter.drawEllipse(QRectF(mark->geometry()).adjusted(2, 2, -2, -2));
  }
}

void RoutingChoiceRow::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  elide();
}

void RoutingChoiceRow::elide() {
  const int width = detail_->width();
  if (width <= 0) return;
  detail_->setText(detail_->fontMetrics().elidedText(options_.detail, Qt::ElideRight, width));
}

}  // namespace tovik
