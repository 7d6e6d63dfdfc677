#pragma once

// The buttons that end a form: the one Cancel every page and dialog shows, and the Cancel/Save
// pair of the pages that edit settings.

#include <QPushButton>
#include <QString>

namespace tovik {

class IconProgressButton;

// Cancel: an outlined button with the word alone, named `key`, relabelled when the window's
// language changes. Dialogs add their action role to it.
QPushButton* newKitCancelButton(const QString& key, QWidget* parent = nullptr);

struct FormActions {
  QPushButton* cancel = nullptr;
  // Filled; busy shows the progress indicator before its label while the save runs.
  IconProgressButton* save = nullptr;
};
// Cancel named `cancelKey` and a save button named `saveKey` with `saveLabel` ("Save" unless the
// form names its action otherwise, such as "Add").
FormActions makeFormActions(const QString& cancelKey, const QString& saveKey, const QString& saveLabel);

}  // namespace tovik
