/*
 * Builds the parts of the option forms so that the values shown come from outside: a switch or
 * picker reports the user's action through its callback, and setState puts the value and the
 * enabled state on screen. The collapsible section differs: it flips its own open flag on a click,
 * and restyle derives the header's check, the chevron and the content's visibility from that flag.
 */
#include "pages/connect/routing/shared/routing_option_parts.h"

#include <QLabel>
#include <QVBoxLayout>

#include "pages/shared/controls/select_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/widgets/form_field.h"
#include "pages/theme/style_roles.h"

namespace tovik {

// The switch is made in the delegating call because the base row needs it in its options and
// switch_ must keep the same pointer. title is passed as a copy, since the body still reads it.
OptionSwitch::OptionSwitch(KitGlyph icon, QString title, bool value, bool enabled, bool divider,
                           std::function<void(bool)> onChanged, QString key, std::optional<QString> help)
    : OptionSwitch(new AppSwitch(value, true, std::move(onChanged)), icon, title, enabled, divider, std::move(key),
                   std::move(help)) {
  switch_->setAccessibleName(title);
  switch_->showValue(value, enabled);
}

OptionSwitch::OptionSwitch(AppSwitch* control, KitGlyph icon, QString title, bool enabled, bool divider, QString key,
                           std::optional<QString> help)
    : RoutingSettingRow(Options{icon,
                                title,
                                control,
                                std::nullopt,
                                std::move(help),
                                std::nullopt,
                                nullptr,
                                {},
                                enabled,
                                divider,
                                std::move(key)}),
      switch_(control) {}

void OptionSwitch::setState(bool value, bool enabled) {
  switch_->showValue(value, enabled);
  setRowEnabled(enabled);
}

OptionPicker::OptionPicker(std::optional<QString> label, std::optional<QString> spokenName,
                           std::function<void(QString)> onChanged, QWidget* parent)
    : QWidget(parent), spokenName_(std::move(spokenName)), onChanged_(std::move(onChanged)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (label) {
    column->addWidget(newFormFieldLabel(*label));
  }
  button_ = new SelectButton;
  setTextStyle(button_, TextToken::rowValue);
  button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // With a spoken name the accessible name waits for setState, which joins it with the shown
  // choice; without one, the label alone is used.
  if (label && !spokenName_) button_->setAccessibleName(*label);
  column->addWidget(button_);
  connect(button_, &QPushButton::clicked, button_, &SelectButton::toggleList);
  connect(button_, &SelectButton::chosen, this, [this](const QVariant& chosen) {
    if (onChanged_) onChanged_(chosen.toString());
  });
}

QMenu* OptionPicker::menu() const { return button_->list(); }

void OptionPicker::setState(const QString& value, const RoutingChoices& choices, bool enabled) {
  const QString shown = choiceLabel(value, choices);
  setKitText(button_, shown);
  if (spokenName_) button_->setAccessibleName(*spokenName_ + QStringLiteral(": ") + shown);
  button_->setEnabled(enabled);
  // The list is rebuilt only when the choices differ, so a mere change of value leaves its entries
  // in place.
  if (choices != choices_) {
    choices_ = choices;
    button_->clearChoices();
    for (const auto& [choice, text] : choices_) button_->addChoice(choice, text);
  }
  // Follows any rebuild, so that the mark is set on the entries now in the list.
  button_->markChoice(value);
}

QLabel* helpPadding(const QString& text) {
  auto* label = newKitLabel(text);
  label->setWordWrap(true);
  label->setContentsMargins(16, 0, 16, 12);
  setTextStyle(label, TextToken::routingRowDescription);
  setColorRole(label, ColorRole::mutedForeground);
  return label;
}

RoutingDetails::RoutingDetails(QString title, QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The title at the row's start with the chevron right after it, in the window's direction.
  header_ = new QPushButton;
  setVariant(header_, ButtonVariant::text);
  header_->setCheckable(true);
  header_->setAccessibleName(title);
  header_->setMinimumHeight(40);
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(12, 0, 12, 0);
  headerRow->setSpacing(8);
  auto* titleLabel = newKitLabel(title, header_);
  titleLabel->setObjectName(QStringLiteral("routing-details-title"));
  setTextStyle(titleLabel, TextToken::control);
  setColorRole(titleLabel, ColorRole::primary);
  chevron_ = new QLabel(header_);
  chevron_->setFixedSize(16, 16);
  // The labels lie on top of the button; letting mouse events through leaves the button to take
  // the press and the hover.
  for (QWidget* part : {static_cast<QWidget*>(titleLabel), static_cast<QWidget*>(chevron_)}) {
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  headerRow->addWidget(titleLabel);
  headerRow->addWidget(chevron_);
  headerRow->addStretch(1);
  column->addWidget(header_);
  box_ = new QWidget;
  auto* boxLayout = new QVBoxLayout(box_);
  boxLayout->setContentsMargins(16, 8, 16, 16);
  boxLayout->addWidget(content_);
  column->addWidget(box_);
  // A checkable button flips its own check before clicked is emitted; setOpen then sets it from
  // open_, so the two also agree when setOpen is called from code.
  connect(header_, &QPushButton::clicked, this, [this] { setOpen(!open_); });
  restyle();
}

void RoutingDetails::setOpen(bool open) {
  open_ = open;
  restyle();
}

void RoutingDetails::restyle() {
  header_->setChecked(open_);
  box_->setVisible(open_);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Down when open; forward (mirrored right to left) when closed.
  QPixmap pixmap = kitTextIcon(KitGlyph::chevron, !open_ && rtl).pixmap(16, 16);
  // The icon points right here, since it is mirrored only while closed, and a quarter turn
  // clockwise makes it point down; turning a mirrored one would make it point up.
  if (open_) pixmap = pixmap.transformed(QTransform().rotate(90));
  chevron_->setPixmap(pixmap);
}

}  // namespace tovik
