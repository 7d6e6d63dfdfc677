#pragma once

// A form's labelled field: the label over its control at the full width, 8 apart, the control
// announced with the label.

#include <QString>

class QLabel;
class QWidget;

namespace tovik {

class SettingRow;

// The label of a field, in `fieldLabel` and the text colour.
QLabel* newFormFieldLabel(const QString& text, QWidget* parent = nullptr);

// The label over `control`; the field is named `key`. The control keeps an accessible name it
// already has, else takes the label.
QWidget* labeledFormField(const QString& label, QWidget* control, const QString& key);

// A label and its value on one line (a settings row with a value): the row is named `key`, its
// value `key`-value, selectable, and laid out left to right when asked (versions, addresses).
SettingRow* newFormValueRow(const QString& key, const QString& label, bool leftToRight, int sidePadding = 14);

}  // namespace tovik
