#include "pages/shared/controls/icon_progress_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {
constexpr int kIconSize = 16;
constexpr int kHorizontalPadding = 10;

// The colour of a button's label for its variant, so that the icon matches the text beside it.
QColor textColourOf(const QWidget* button) {
  const AppPalette& palette = ColorManager::instance().palette();
  const QString variant = button->property("variant").toString();
  if (variant.isEmpty()) return palette.primaryForeground;
  if (variant == QLatin1String("destructive")) return palette.destructiveForeground;
  if (variant == QLatin1String("secondary")) return palette.secondaryForeground;
  if (variant == QLatin1String("text")) return palette.primary;
  return palette.foreground;
}

// The palette role of a button's label for its variant, the same colour as the icon beside it.
ColorRole labelRoleOf(const QWidget* button) {
  const QString variant = button->property("variant").toString();
  if (variant.isEmpty()) return ColorRole::primaryForeground;
  if (variant == QLatin1String("destructive")) return ColorRole::destructiveForeground;
  if (variant == QLatin1String("secondary")) return ColorRole::secondaryForeground;
  if (variant == QLatin1String("text")) return ColorRole::primary;
  return ColorRole::foreground;
}

// Paints the button's icon at paint time, so that it follows the theme and the enabled state.
class ButtonGlyph : public QWidget {
 public:
  ButtonGlyph(const QIcon* icon, QWidget* button) : QWidget(button), icon_(icon), button_(button) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(textColourOf(button_));
    icon_->paint(&painter, rect(), Qt::AlignCenter, button_->isEnabled() ? QIcon::Normal : QIcon::Disabled);
  }

 private:
  const QIcon* icon_;
  QWidget* button_;
};

}  // namespace

IconProgressButton::IconProgressButton(QIcon icon, QString label, QWidget* parent) : QPushButton(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kHorizontalPadding, 0, kHorizontalPadding, 0);
  row->setSpacing(8);
  glyph_ = std::move(icon);
  icon_ = new ButtonGlyph(&glyph_, this);
  icon_->setFixedSize(kIconSize, kIconSize);
  indicator_ = new ButtonProgressIndicator(kIconSize, this);
  indicator_->hide();
  label_ = new QLabel(this);
  setKitText(label_, label);
  setTextStyle(label_, TextToken::configurationTool);
  row->addStretch(1);
  row->addWidget(icon_);
  row->addWidget(indicator_);
  row->addWidget(label_);
  row->addStretch(1);
  for (QWidget* part :
       {static_cast<QWidget*>(icon_), static_cast<QWidget*>(indicator_), static_cast<QWidget*>(label_)}) {
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  setAccessibleName(label);
  setColorRole(label_, labelRoleOf(this));
  setBusy(false);
}

bool IconProgressButton::event(QEvent* event) {
  // The label is a child of its own: it takes the colour of the button's variant when that is set.
  if (event->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "variant") {
    setColorRole(label_, labelRoleOf(this));
  }
  return QPushButton::event(event);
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
  icon_->update();
}

void IconProgressButton::setBusy(bool busy) {
  busy_ = busy;
  // Without an icon the label stands alone until the button is busy.
  icon_->setVisible(!busy && !glyph_.isNull());
  indicator_->setVisible(busy);
  layout()->setSpacing(busy || !glyph_.isNull() ? 8 : 0);
  updateGeometry();
}

QSize IconProgressButton::sizeHint() const {
  const QSize content = layout()->sizeHint();
  return {content.width(), std::max(content.height(), minimumHeight())};
}

QSize IconProgressButton::minimumSizeHint() const { return sizeHint(); }

}  // namespace tovik
