#pragma once

// The question asked before a subscription whose panel did not answer with JSON is turned into
// an ordinary one that Tovik manages.

#include <QCoroTask>
#include <QString>

#include "pages/shared/page_ui.h"

class QWidget;

namespace tovik {

// The dialog, with the subscription's name.
AppConfirmationDialog ordinarySubscriptionQuestion(const AppLocalizations& texts, const QString& name);

// Asked only while the screen is the one the user sees (nothing above it): false without a
// dialog otherwise, and false when the user declines or dismisses it.
QCoro::Task<bool> confirmOrdinarySubscription(PageUi& ui, QString name);

// The same for the shell's question (the tray, a link): asked over `context`'s window.
QCoro::Task<bool> confirmOrdinarySubscription(QWidget* context, QString name);

}  // namespace tovik
