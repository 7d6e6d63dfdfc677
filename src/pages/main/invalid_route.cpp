/*
 * Offers one "temporarily unavailable" message in two forms, a page and a dialog. The page keeps
 * its label and listens to the language, so it is retitled in place while open. The dialog takes
 * its texts once, when it is made, and does not follow a later language change.
 */
#include "pages/main/invalid_route.h"

#include <QPushButton>

#include "pages/main/app_language.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

InvalidRoutePage::InvalidRoutePage(QWidget* parent) : SimplePage(parent) {
  setObjectName(QStringLiteral("invalid-route"));
  message_ = new QLabel;
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  setTextStyle(message_, TextToken::serverBody);
  setColorRole(message_, ColorRole::foreground);
  body()->addStretch(1);
  body()->addWidget(message_);
  body()->addStretch(1);
  relabel();
  // With the page as receiver, the connection ends when the page is destroyed, although the
  // language object lives on.
  connect(&AppLanguage::instance(), &AppLanguage::changed, this, &InvalidRoutePage::relabel);
}

void InvalidRoutePage::relabel() {
  const QString text = AppLanguage::instance().l10n().prototypeTemporarilyUnavailable();
  setTitle(text);
  setKitText(message_, text);
}

QWidget* makeInvalidRouteDialog(QWidget* dialogContext) {
  const auto& l10n = AppLanguage::instance().l10n();
  auto* message = newKitLabel(l10n.prototypeTemporarilyUnavailable());
  message->setWordWrap(true);
  setTextStyle(message, TextToken::dialogBody);
  setColorRole(message, ColorRole::foreground);
  auto* close = newKitButton(l10n.buttonClose());
  close->setObjectName(QStringLiteral("invalid-route-close"));
  setVariant(close, ButtonVariant::text);
  // The button is both the connection's context and the widget handed to pop, so the handler needs
  // no pointer to the dialog, which is created only afterwards.
  QObject::connect(close, &QPushButton::clicked, close, [close] { AppDialog::pop(close); });
  auto* dialog = new AppDialog(l10n.prototypeTemporarilyUnavailable(), std::nullopt, message, {close});
  dialog->setObjectName(QStringLiteral("invalid-route-dialog"));
  (void)dialogContext;
  return dialog;
}

}  // namespace tovik
