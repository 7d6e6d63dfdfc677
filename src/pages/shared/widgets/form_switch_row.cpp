/*
 * Lays out a title, a hint and a switch, and turns a left release on the row into a click on the
 * switch, whose callback is the one place that calls onChanged_.
 */
#include "pages/shared/widgets/form_switch_row.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

FormSwitchRow::FormSwitchRow(Names names, const QString& title, const std::optional<QString>& hint,
                             std::function<void(bool)> onChanged, int sidePadding, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  setObjectName(names.row);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(sidePadding, 10, sidePadding, 10);
  row_->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  title_ = kitLabel(title, TextToken::settingsRow, ColorRole::foreground, this);
  title_->setWordWrap(true);
  texts->addWidget(title_);
  hint_ = kitLabel(QString(), TextToken::supporting, ColorRole::mutedForeground, this);
  hint_->setWordWrap(true);
  texts->addWidget(hint_);
  row_->addLayout(texts, 1);
  // Only a user's press reaches the page: showValue never reports.
  switch_ = new AppSwitch(false, true, [this](bool on) {
    if (onChanged_) onChanged_(on);
  });
  switch_->setObjectName(names.toggle);
  switch_->setAccessibleName(title);
  switch_->setFocusPolicy(Qt::StrongFocus);
  row_->addWidget(switch_, 0, Qt::AlignVCenter);
  setMinimumHeight(48);
  // These two write to hint_ and switch_, so they come after both are made.
  setHint(hint);
  showValue(false, true);
}

void FormSwitchRow::showValue(bool value, bool enabled) {
  // Without a callback the row stays disabled, even when `enabled` is true.
  const bool canChange = enabled && bool(onChanged_);
  switch_->showValue(value, canChange);
  setCursor(canChange ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void FormSwitchRow::setHint(const std::optional<QString>& hint) {
  setKitText(hint_, hint.value_or(QString()));
  // No hint and an empty one look the same: the hidden label takes no space in the layout.
  hint_->setVisible(hint.has_value() && !hint->isEmpty());
  switch_->setAccessibleDescription(hint.value_or(QString()));
}

void FormSwitchRow::addBeforeSwitch(QWidget* mark) {
  // The texts sit at 0 and the switch at 1, so a first mark takes 1 and a second takes 2, after
  // the first.
  row_->insertWidget(row_->indexOf(switch_), mark, 0, Qt::AlignVCenter);
}

// A release still arrives after the pointer is dragged off the row; the rect test keeps that from
// toggling.
void FormSwitchRow::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // The whole row toggles, as the switch itself does.
  if (event->button() == Qt::LeftButton && switch_->isEnabled() && rect().contains(event->position().toPoint())) {
    switch_->click();
  }
}

}  // namespace tovik
