#include "pages/shared/controls/icon_progress_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSpacerItem>
#include <QTimerEvent>

#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/color_manager.h"

namespace tovik {

namespace {
constexpr int kIconSize = 16;
constexpr int kIconGap = 8;  // between the icon and the label
constexpr int kHorizontalPadding = 15;

// The palette role of a button's label for its variant, the same colour as the icon beside it.
ColorRole labelRoleOf(const QObject* button) {
  const QString variant = button->property("variant").toString();
  if (variant.isEmpty()) return ColorRole::primaryForeground;
  if (variant == QLatin1String("destructive")) return ColorRole::destructiveForeground;
  if (variant == QLatin1String("secondary")) return ColorRole::secondaryForeground;
  if (variant == QLatin1String("text")) return ColorRole::primary;
  return ColorRole::foreground;
}

// Keeps a label in its button's look. The style sheet gives every widget the body text's colour
// and font, so a label laid inside a button would otherwise read as body text on the button's
// fill (near-black on blue).
class ButtonLookFollower : public QObject {
 public:
  ButtonLookFollower(QLabel* label, std::optional<TextToken> token) : QObject(label), label_(label), token_(token) {
    label->installEventFilter(this);
    follow();
  }
  void setToken(TextToken token) {
    token_ = token;
    apply();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A label made before its button (in a busy label that is laid into the button later) finds
    // the button once it is shown.
    const QEvent::Type type = event->type();
    if ((type == QEvent::ParentChange || type == QEvent::Show) && watched == label_) {
      follow();
    } else if (type == QEvent::DynamicPropertyChange && watched == button_.data()) {
      const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
      if (name == "variant" || name == "actionSize") apply();
    }
    return false;
  }

 private:
  void follow() {
    QObject* button = const_cast<QPushButton*>(enclosingButton(label_->parentWidget()));
    if (button != button_.data()) {
      if (button_) button_->removeEventFilter(this);
      button_ = button;
      if (button_) button_->installEventFilter(this);
    }
    apply();
  }
  void apply() {
    if (!button_) return;
    setColorRole(label_, labelRoleOf(button_));
    const bool pageAction = button_->property("actionSize").toString() == QLatin1String("pageAction");
    setTextStyle(label_, token_.value_or(pageAction ? TextToken::pageAction : TextToken::control));
  }

  QLabel* label_;
  std::optional<TextToken> token_;
  // Held as an object: it is compared while it is being taken down.
  QPointer<QObject> button_;
};

}  // namespace

const QPushButton* enclosingButton(const QWidget* widget) {
  for (const QWidget* at = widget; at; at = at->isWindow() ? nullptr : at->parentWidget()) {
    if (const auto* button = qobject_cast<const QPushButton*>(at)) return button;
  }
  return nullptr;
}

QColor buttonTextColour(const QWidget* button) {
  const AppPalette& palette = ColorManager::instance().palette();
  switch (labelRoleOf(button)) {
    case ColorRole::primaryForeground: return palette.primaryForeground;
    case ColorRole::destructiveForeground: return palette.destructiveForeground;
    case ColorRole::secondaryForeground: return palette.secondaryForeground;
    case ColorRole::primary: return palette.primary;
    default: return palette.foreground;
  }
}

void followButtonLook(QLabel* label, std::optional<TextToken> token) {
  if (auto* follower = label->findChild<ButtonLookFollower*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (token) follower->setToken(*token);
    return;
  }
  new ButtonLookFollower(label, token);
}

IconProgressButton::IconProgressButton(QIcon icon, QString label, QWidget* parent) : QPushButton(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kHorizontalPadding, 0, kHorizontalPadding, 0);
  row->setSpacing(0);
  glyph_ = std::move(icon);
  slot_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
  label_ = new QLabel(this);
  setKitText(label_, label);
  followButtonLook(label_);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addStretch(1);
  row->addItem(slot_);
  row->addWidget(label_);
  row->addStretch(1);
  setAccessibleName(label);
  setBusy(false);
}

QString IconProgressButton::label() const { return kitText(label_); }

void IconProgressButton::setContent(QIcon icon, const QString& label) {
  setButtonIcon(std::move(icon));
  setLabel(label);
}

void IconProgressButton::setLabel(const QString& label) {
  if (kitText(label_) == label) return;
  setKitText(label_, label);
  setAccessibleName(label);
  updateGeometry();
}

void IconProgressButton::setButtonIcon(QIcon icon) {
  glyph_ = std::move(icon);
  setBusy(busy_);
  // The old icon goes wherever the place now stands.
  update();
}

void IconProgressButton::setLabelStyle(TextToken token) {
  followButtonLook(label_, token);
  updateGeometry();
}

void IconProgressButton::setBusy(bool busy) {
  const bool changed = busy_ != busy;
  busy_ = busy;
  followTurning();
  if (changed) update(markRect());
  // Without an icon the label stands alone until the button is busy: only then does the
  // button's size change.
  const bool placeShown = busy || !glyph_.isNull();
  if ((slot_->sizeHint().width() > 0) == placeShown) return;
  if (placeShown) {
    slot_->changeSize(kIconSize + kIconGap, kIconSize, QSizePolicy::Fixed, QSizePolicy::Fixed);
  } else {
    slot_->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  layout()->invalidate();
  updateGeometry();
}

QRect IconProgressButton::markRect() const {
  if (!busy_ && glyph_.isNull()) return {};
  // The place holds the icon and the gap before the label: the icon stands at its start side.
  const QRect place = slot_->geometry();
  const int x = layoutDirection() == Qt::RightToLeft ? place.right() + 1 - kIconSize : place.left();
  return {x, place.top() + (place.height() - kIconSize) / 2, kIconSize, kIconSize};
}

void IconProgressButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  const QRect mark = markRect();
  if (mark.isEmpty()) return;
  QPainter painter(this);
  painter.setClipRect(mark);
  // In the button's text colour, as the label beside it.
  const QColor colour = buttonTextColour(this);
  if (busy_) {
    paintProgressRing(painter, mark, colour, turn_.angle());
    return;
  }
  painter.setPen(colour);
  glyph_.paint(&painter, mark, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void IconProgressButton::followTurning() {
  // It turns only while shown: a page keeps idle buttons, and each turn would wake the UI thread
  // sixty times a second for nothing.
  turn_.follow(this, busy_ && isVisible());
}

void IconProgressButton::timerEvent(QTimerEvent* event) {
  if (turn_.advance(event)) {
    update(markRect());
  } else {
    QPushButton::timerEvent(event);
  }
}

bool IconProgressButton::event(QEvent* event) {
  if (event->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "actionSize") {
    // The label is laid out here, not by the style sheet: a page action's narrower sides come
    // from the theme, so that its text fits a narrow window's half of the bar.
    const bool pageAction = property("actionSize").toString() == QLatin1String("pageAction");
    const int side = pageAction ? AppTheme::pageActionSidePadding() : kHorizontalPadding;
    layout()->setContentsMargins(side, 0, side, 0);
    updateGeometry();
  }
  return QPushButton::event(event);
}

void IconProgressButton::showEvent(QShowEvent* event) {
  QPushButton::showEvent(event);
  followTurning();
}

void IconProgressButton::hideEvent(QHideEvent* event) {
  QPushButton::hideEvent(event);
  followTurning();
}

QSize IconProgressButton::sizeHint() const {
  const QSize content = layout()->sizeHint();
  return {content.width(), std::max(content.height(), minimumHeight())};
}

QSize IconProgressButton::minimumSizeHint() const { return sizeHint(); }

IconProgressButton* newKitProgressButton(const QString& key, const QString& label, std::optional<ButtonVariant> variant,
                                         QIcon glyph) {
  auto* button = new IconProgressButton(std::move(glyph), label);
  button->setObjectName(key);
  if (variant) setVariant(button, *variant);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace tovik
