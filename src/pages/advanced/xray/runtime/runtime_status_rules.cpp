/*
 * These pure functions turn a connection phase, a connection view and the speed test settings into
 * the texts that the runtime rows show. The phase alone decides the badge and whether the runtime
 * counts as busy, and the busy rule also feeds the text of the current connection.
 */
#include "pages/advanced/xray/runtime/runtime_status_rules.h"

#include <cmath>

namespace tovik {

// Busy is whatever is not settled, so a phase added to the enum counts as busy until it is
// excluded here.
bool isRuntimeBusy(ConnectionPhase phase) {
  return phase != ConnectionPhase::connected && phase != ConnectionPhase::disconnected &&
         phase != ConnectionPhase::failed;
}

QString runtimeStatusLabel(const AppLocalizations& texts, ConnectionPhase phase) {
  switch (phase) {
    case ConnectionPhase::disconnected: return texts.prototypeDisconnected();
    case ConnectionPhase::preparing:
    case ConnectionPhase::connecting: return texts.prototypeConnecting();
    case ConnectionPhase::connected: return texts.prototypeConnected();
    case ConnectionPhase::disconnecting: return texts.prototypeDisconnecting();
    case ConnectionPhase::failed: return texts.prototypeConnectionFailed();
  }
  // Reached only by a value outside the listed phases, which reads as disconnected.
  return texts.prototypeDisconnected();
}

QString currentConnectionText(const AppLocalizations& texts, const ConnectionView& view) {
  const bool active = view.phase == ConnectionPhase::connected || isRuntimeBusy(view.phase);
  // Connected without a runtime gives the dash; disconnected or failed gives the not-running text,
  // even when the view still carries a runtime.
  if (!active || !view.runtime) return active ? kUnknownValue : texts.xrayNotRunning();
  const ConnectionRuntime& runtime = *view.runtime;
  if (runtime.profile()) return QString::fromStdString(runtime.profile()->name);
  if (runtime.rawName()) return QString::fromStdString(*runtime.rawName());
  // The exit is appended only to a non-empty entry list: entries A and B with exit C read "A + B →
  // C".
  if (!runtime.entries().empty()) {
    QStringList names;
    for (const RuntimeNode& node : runtime.entries()) names << QString::fromStdString(node.name);
    QString text = names.join(QStringLiteral(" + "));
    if (runtime.finalExit()) text += QStringLiteral(" \u2192 ") + QString::fromStdString(runtime.finalExit()->name);
    return text;
  }
  return texts.prototypeCompleteXrayConfiguration();
}

// The timeout is rounded to whole seconds, halves away from zero, so 2.5 shows as 3.
QString speedSummary(const AppLocalizations& texts, double timeout, PingUrl url) {
  const QString preset = url == PingUrl::custom ? texts.prototypeCustomUrl() : pingUrlIdentifier(url);
  return texts.prototypeSeconds(std::llround(timeout)) + QStringLiteral(" \u00b7 ") + preset;
}

}  // namespace tovik
