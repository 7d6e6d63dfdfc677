#include "pages/advanced/xray/xray_page_parts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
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

IconProgressButton* xrayProgressButton(const QString& label, const QString& key, std::optional<ButtonVariant> variant) {
  auto* button = new IconProgressButton(QIcon(), label);
  button->setObjectName(key);
  if (variant) setVariant(button, *variant);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

XrayToggleField::XrayToggleField(const QString& key, const QString& title, const std::optional<QString>& hint,
                                 std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  setObjectName(key);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(xrayText(title, TextToken::settingsRow, ColorRole::foreground));
  hint_ = xrayText(QString(), TextToken::supporting, ColorRole::mutedForeground);
  texts->addWidget(hint_);
  layout->addLayout(texts, 1);
  toggle_ = new AppSwitch(false, true, onChanged_);
  toggle_->setObjectName(key + QStringLiteral("-switch"));
  toggle_->setAccessibleName(title);
  layout->addWidget(toggle_, 0, Qt::AlignVCenter);
  setHint(hint);
}

void XrayToggleField::showValue(bool value, bool enabled) {
  value_ = value;
  setEnabled(enabled && onChanged_);
  toggle_->showValue(value, enabled && onChanged_);
}

void XrayToggleField::setHint(const std::optional<QString>& hint) {
  setKitText(hint_, hint.value_or(QString()));
  hint_->setVisible(hint.has_value());
}

void XrayToggleField::mouseReleaseEvent(QMouseEvent* event) {
  // The whole row toggles.
  if (event->button() == Qt::LeftButton && isEnabled() && onChanged_ && rect().contains(event->position().toPoint())) {
    onChanged_(!value_);
  }
}

QWidget* xrayToggleField(const QString& key, const QString& title, const std::optional<QString>& hint, bool value,
                         std::function<void(bool)> onChanged) {
  auto* field = new XrayToggleField(key, title, hint, std::move(onChanged));
  field->showValue(value, true);
  return field;
}

QWidget* xrayLabeledField(const QString& label, QWidget* control, const QString& key) {
  auto* field = new QWidget;
  field->setObjectName(key);
  auto* layout = new QVBoxLayout(field);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(xrayText(label, TextToken::fieldLabel, ColorRole::foreground));
  layout->addWidget(control);
  if (control->accessibleName().isEmpty()) control->setAccessibleName(label);
  return field;
}

RowBusyMark::RowBusyMark(QWidget* parent)
    : QWidget(parent), progress_(new ButtonProgressIndicator(16)), chevron_(makeRowChevron()) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(progress_);
  row->addWidget(chevron_);
  setBusy(false);
}

void RowBusyMark::setBusy(bool busy) {
  progress_->setVisible(busy);
  chevron_->setVisible(!busy);
}

bool RowBusyMark::isBusy() const { return !progress_->isHidden(); }

XrayPageFrame::XrayPageFrame(PageAppBar* appBar, QWidget* body, double maxWidth, QWidget* bottomBar, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea), content_(new QWidget), body_(body), maxWidth_(maxWidth) {
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(appBar);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* row = new QHBoxLayout(content_);
  row->addStretch(1);
  row->addWidget(body_, 100);
  row->addStretch(1);
  body_->setMaximumWidth(int(maxWidth_));
  scroll_->setWidget(content_);
  outer->addWidget(scroll_, 1);
  if (bottomBar) outer->addWidget(bottomBar);
}

void XrayPageFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double width = event->size().width();
  const int gutter = int(xrayPageGutter(width));
  content_->layout()->setContentsMargins(gutter, 20, gutter, isNarrowWindow(width) ? 24 : 28);
}

}  // namespace tovik
