/*
 * Draws one routing choice and keeps it up to date without rebuilding it. The constructor makes
 * the widgets and then calls setContent, the same path later updates take, so facts that can
 * change belong there. The stored content is the shared state: the buttons look up their action in
 * it when pressed, and paintEvent reads from it whether to draw the border.
 */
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
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

RoutingChoiceCard::RoutingChoiceCard(Content content, QWidget* parent) : QFrame(parent) {
  const AppLocalizations& t = KitLocalizations::current();
  setKitRole(this, KitRole::card);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  icon_ = new QLabel;
  header->addWidget(icon_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  name_ = kitLabel(QString(), TextToken::routingCardTitle, ColorRole::foreground);
  name_->setWordWrap(true);
  texts->addWidget(name_);
  description_ = kitLabel(QString(), TextToken::routingRowDescription, ColorRole::mutedForeground);
  description_->setWordWrap(true);
  texts->addWidget(description_);
  header->addLayout(texts, 1);
  badge_ = kitLabel(t.prototypeCurrentSelection(), TextToken::badge, ColorRole::primary);
  badge_->setAccessibleName(t.prototypeCurrentSelection());
  badge_->setWordWrap(true);
  badge_->setAlignment(Qt::AlignCenter);
  setKitRole(badge_, KitRole::latencyPill);
  header->addWidget(badge_, 0, Qt::AlignTop);
  column->addLayout(header);

  diagnostic_ = kitLabel(QString(), TextToken::routingRowDescription, ColorRole::destructive);
  diagnostic_->setObjectName(QStringLiteral("routing-card-diagnostic"));
  diagnostic_->setWordWrap(true);
  diagnostic_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(diagnostic_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  use_ = newKitButton(t.prototypeUse());
  // Each button runs the card's action as it is when pressed: setContent hands it new ones.
  connect(use_, &QPushButton::clicked, this, [this] {
    if (content_.use) content_.use();
  });
  buttons->addWidget(use_);
  // Without an action the button is not made and edit_ stays null, so setContent has to test it;
  // an action that arrives later brings no button. Delete works the same way.
  if (content.edit) {
    edit_ = newKitButton(t.prototypeEdit());
    setVariant(edit_, ButtonVariant::outline);
    connect(edit_, &QPushButton::clicked, this, [this] {
      if (content_.edit) content_.edit();
    });
    buttons->addWidget(edit_);
  }
  if (content.remove) {
    delete_ = newKitButton(t.prototypeDelete());
    delete_->setIcon(kitThemeIcon(KitGlyph::close, &AppPalette::destructive));
    setVariant(delete_, ButtonVariant::outline);
    connect(delete_, &QPushButton::clicked, this, [this] {
      if (content_.remove) content_.remove();
    });
    buttons->addWidget(delete_);
  }
  buttons->addStretch(1);
  column->addLayout(buttons);
  // Comes last, as content is moved away here while the checks above still read it, and as
  // setContent writes to the widgets made above.
  setContent(std::move(content));
}

void RoutingChoiceCard::setContent(Content content) {
  const AppLocalizations& t = KitLocalizations::current();
  // Kept before content_ is overwritten, to tell below whether the diagnostic is new.
  const std::optional<QString> announced = content_.diagnostic;
  const bool first = content_.name.isNull();
  content_ = std::move(content);
  setAccessibleName(content_.name);
  setAccessibleDescription(content_.selected ? t.prototypeCurrentSelection() : QString());
  icon_->setPixmap(kitGlyph(content_.icon, 22, ColorManager::instance().palette().primary, devicePixelRatioF()));
  // A route's name may be the user's: one run in its own direction.
  setKitValue(name_, content_.name);
  setKitText(description_, content_.description);
  // The chosen card carries its key on the badge, the others on "Use".
  badge_->setVisible(content_.selected);
  badge_->setObjectName(content_.selected ? content_.useKey : QString());
  use_->setVisible(!content_.selected);
  use_->setObjectName(content_.selected ? QString() : content_.useKey);
  use_->setAccessibleName(t.prototypeUse() + QLatin1Char(' ') + content_.name);
  // Only Use depends on usable: a route that cannot be used can still be edited or deleted while
  // the page is not busy.
  use_->setEnabled(content_.usable && !content_.busy);
  if (edit_) {
    edit_->setAccessibleName(t.prototypeEdit() + QLatin1Char(' ') + content_.name);
    edit_->setEnabled(!content_.busy);
  }
  if (delete_) {
    delete_->setAccessibleName(t.prototypeDelete() + QLatin1Char(' ') + content_.name);
    delete_->setEnabled(!content_.busy);
  }
  diagnostic_->setVisible(content_.diagnostic.has_value());
  setKitText(diagnostic_, content_.diagnostic.value_or(QString()));
  diagnostic_->setAccessibleName(content_.diagnostic.value_or(QString()));
  // A page that renders again repeats the same content, so a diagnostic is announced just when it
  // appears or its text changes: none, then "A", then "A" again gives one alert.
  if (content_.diagnostic && (first || content_.diagnostic != announced)) {
    // Sent after the label's text, name and visibility are set, so that a screen reader finds the
    // new words.
    QAccessibleEvent live(diagnostic_, QAccessible::Alert);
    QAccessible::updateAccessibility(&live);
  }
  // The border is drawn in paintEvent from content_.selected, so a changed choice needs a repaint.
  update();
}

// The badge's cap is worked out anew at each resize, in whole pixels: a card 355 wide gives 149.
void RoutingChoiceCard::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The badge takes at most 42 % of the card's width.
  badge_->setMaximumWidth(event->size().width() * 42 / 100);
}

void RoutingChoiceCard::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!content_.selected) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(ColorManager::instance().palette().primary, 2);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The 2-pixel pen straddles its path, so a path inset by 1 keeps the stroke inside the card:
  // with a width of 200 the left side covers 0 to 2 and the right side 198 to 200.
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

}  // namespace tovik
