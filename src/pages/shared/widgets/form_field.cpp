/*
 * Assembles form pieces from kit labels and a settings row: a control stacked under its label, and
 * a title with a selectable value; both come back without a parent, so the caller has to place
 * them in a layout or delete them.
 */
#include "pages/shared/widgets/form_field.h"

#include <QLabel>
#include <QVBoxLayout>

#include "pages/shared/dialog_surface.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/style_roles.h"

namespace tovik {

QLabel* newFormFieldLabel(const QString& text, QWidget* parent) {
  return kitLabel(text, TextToken::fieldLabel, ColorRole::foreground, parent);
}

QWidget* labeledFormField(const QString& label, QWidget* control, const QString& key) {
  auto* field = new QWidget;
  field->setObjectName(key);
  auto* layout = new QVBoxLayout(field);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(newFormFieldLabel(label, field));
  layout->addWidget(control);
  // Checked once, here: a control that needs a name of its own must have it before this call.
  if (control->accessibleName().isEmpty()) control->setAccessibleName(label);
  return field;
}

SettingRow* newFormValueRow(const QString& key, const QString& label, bool leftToRight, int sidePadding) {
  SettingRow::Options options;
  options.title = label;
  options.value = QString();
  if (leftToRight) options.valueTextDirection = Qt::LeftToRight;
  options.insets = QMargins(sidePadding, 12, sidePadding, 12);
  auto* row = new SettingRow(options);
  row->setObjectName(key);
  // A key of `port` names the row `port` and its value `port-value`.
  row->valueLabel()->setObjectName(key + QStringLiteral("-value"));
  row->valueLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return row;
}

}  // namespace tovik
