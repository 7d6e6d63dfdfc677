#include "pages/connect/routing/page/routing_choice_card.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>

#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_localizations.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

RoutingChoiceCard::RoutingChoiceCard(Content content, QWidget* parent) : QFrame(parent), content_(std::move(content)) {
  const AppLocalizations& t = KitLocalizations::current();
  setKitRole(this, KitRole::card);
  setAttribute(Qt::WA_StyledBackground, true);
  setAccessibleName(content_.name);
  if (content_.selected) setAccessibleDescription(t.prototypeCurrentSelection());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* icon = new QLabel;
  icon->setPixmap(kitGlyph(content_.icon, 22, ColorManager::instance().palette().primary, devicePixelRatioF()));
  header->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  QLabel* name = kitLabel(content_.name, TextToken::routingCardTitle, ColorRole::foreground);
  name->setWordWrap(true);
  texts->addWidget(name);
  QLabel* description = kitLabel(content_.description, TextToken::routingRowDescription, ColorRole::mutedForeground);
  description->setWordWrap(true);
  texts->addWidget(description);
  header->addLayout(texts, 1);
  if (content_.selected) {
    badge_ = kitLabel(t.prototypeCurrentSelection(), TextToken::badge, ColorRole::primary);
    badge_->setObjectName(content_.useKey);
    badge_->setAccessibleName(t.prototypeCurrentSelection());
    badge_->setWordWrap(true);
    badge_->setAlignment(Qt::AlignCenter);
    setKitRole(badge_, KitRole::latencyPill);
    header->addWidget(badge_, 0, Qt::AlignTop);
  }
  column->addLayout(header);

  if (content_.diagnostic) {
    QLabel* diagnostic = kitLabel(*content_.diagnostic, TextToken::routingRowDescription, ColorRole::destructive);
    diagnostic->setObjectName(QStringLiteral("routing-card-diagnostic"));
    diagnostic->setWordWrap(true);
    diagnostic->setTextInteractionFlags(Qt::TextSelectableByMouse);
    diagnostic->setAccessibleName(*content_.diagnostic);
    column->addWidget(diagnostic);
    QAccessibleEvent live(diagnostic, QAccessible::Alert);
    QAccessible::updateAccessibility(&live);
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  if (!content_.selected) {
    use_ = new QPushButton(t.prototypeUse());
    use_->setObjectName(content_.useKey);
    use_->setAccessibleName(t.prototypeUse() + QLatin1Char(' ') + content_.name);
    use_->setEnabled(content_.usable && !content_.busy);
    connect(use_, &QPushButton::clicked, this, [use = content_.use] {
      if (use) use();
    });
    buttons->addWidget(use_);
  }
  if (content_.edit) {
    edit_ = new QPushButton(t.prototypeEdit());
    edit_->setAccessibleName(t.prototypeEdit() + QLatin1Char(' ') + content_.name);
    setVariant(edit_, ButtonVariant::outline);
    edit_->setEnabled(!content_.busy);
    connect(edit_, &QPushButton::clicked, this, [edit = content_.edit] { edit(); });
    buttons->addWidget(edit_);
  }
  if (content_.remove) {
    delete_ = new QPushButton(t.prototypeDelete());
    delete_->setAccessibleName(t.prototypeDelete() + QLatin1Char(' ') + content_.name);
    delete_->setIcon(kitThemeIcon(KitGlyph::close, &AppPalette::destructive));
    setVariant(delete_, ButtonVariant::outline);
    delete_->setEnabled(!content_.busy);
    connect(delete_, &QPushButton::clicked, this, [remove = content_.remove] { remove(); });
    buttons->addWidget(delete_);
  }
  buttons->addStretch(1);
  column->addLayout(buttons);
}

void RoutingChoiceCard::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The badge takes at most 42 % of the card's width.
  if (badge_) badge_->setMaximumWidth(event->size().width() * 42 / 100);
}

void RoutingChoiceCard::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!content_.selected) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(ColorManager::instance().palette().primary, 2);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

}  // namespace tovik
