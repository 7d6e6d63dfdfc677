#pragma once

// The texts of the runtime card and rows, as pure functions of the connection view and the
// settings, so that each rule is tested as a table.

#include <QString>
#include <optional>

#include "l10n/app_localizations.h"
#include "pages/advanced/uptime_text.h"
#include "service/connect/view/connection_view.h"
#include "service/shared/ping/ping_state.h"

namespace tovik {

inline const QString kUnknownValue = QStringLiteral("\u2014");

// Preparing, connecting or disconnecting.
bool isRuntimeBusy(ConnectionPhase phase);

// The status badge of the phase.
QString runtimeStatusLabel(const AppLocalizations& texts, ConnectionPhase phase);

// "Current connection": the profile, the raw configuration, the entries " + " and " → " the
// exit, or the complete configuration; "—" while busy or connected without a runtime.
QString currentConnectionText(const AppLocalizations& texts, const ConnectionView& view);

// The speed test row's subtitle: "<n> seconds · <preset or Custom URL>".
QString speedSummary(const AppLocalizations& texts, double timeout, PingUrl url);

}  // namespace tovik
