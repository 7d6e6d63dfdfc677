/*
 * Builds a form's closing buttons, with Cancel taking its word from the current translations and
 * save taking its label from the caller.
 */
#include "pages/shared/widgets/form_actions.h"

#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

QPushButton* newKitCancelButton(const QString& key, QWidget* parent) {
  auto* cancel = newKitButton(texts().prototypeCancel(), parent);
  cancel->setObjectName(key);
  setVariant(cancel, ButtonVariant::outline);
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setAccessibleName(texts().prototypeCancel());
  // The accessible name is set separately from the label, so both must be renewed here.
  onKitTextsChanged(cancel, [cancel] {
    setKitText(cancel, texts().prototypeCancel());
    cancel->setAccessibleName(texts().prototypeCancel());
  });
  return cancel;
}

FormActions makeFormActions(const QString& cancelKey, const QString& saveKey, const QString& saveLabel) {
  // Cancel is made without a parent, so the caller has to place it.
  return {newKitCancelButton(cancelKey), newKitProgressButton(saveKey, saveLabel)};
}

}  // namespace tovik
