/*
 * Turns plain facts about servers and subscriptions into menu entries, labels and yes-or-no
 * answers, with no state kept between calls; the current time, the last click and the removal
 * preview's flags all come in as arguments.
 */
#include "pages/servers/server_action_rules.h"

#include <QDateTime>

namespace tovik {

std::vector<ServerMenuEntry> serverMenuEntries(const AppLocalizations& texts, bool providerRow, bool manualServer) {
  std::vector<ServerMenuEntry> entries;
  entries.push_back({ServerAction::edit, providerRow ? texts.providerViewConfiguration() : texts.prototypeEditServer(),
                     std::nullopt, false});
  // A provider row gets five entries at most, because it skips the test; the two flags are checked
  // separately.
  if (!providerRow) entries.push_back({ServerAction::test, texts.prototypeTestAgain(), std::nullopt, false});
  entries.push_back({ServerAction::copy, providerRow ? texts.providerCopyAsRaw() : texts.prototypeSaveAsLocalServer(),
                     providerRow ? texts.providerCopyAsRawHint() : texts.prototypeLocalCopyHint(), false});
  if (manualServer) entries.push_back({ServerAction::move, texts.manualGroupMove(), std::nullopt, false});
  entries.push_back(
      {ServerAction::share, providerRow ? texts.prototypeShare() : texts.prototypeShareServer(), std::nullopt, false});
  entries.push_back({ServerAction::remove, texts.prototypeDelete(), std::nullopt, true});
  return entries;
}

QString sourceCheckedLabel(const AppLocalizations& texts, const QDateTime& checked, const QDateTime& now) {
  // Whole units are rounded down: 7199 seconds reads as 1 hour and 86399 as 23 hours, while 86400
  // starts the days.
  const qint64 seconds = checked.secsTo(now);
  if (seconds < 60) return texts.prototypeCheckedJustNow();
  if (seconds < 3600) return texts.prototypeCheckedMinutesAgo(seconds / 60);
  if (seconds >= 86400) return texts.prototypeCheckedDaysAgo(seconds / 86400);
  return texts.prototypeCheckedHoursAgo(seconds / 3600);
}

bool isDoubleClick(std::optional<RuntimeTime> lastClick, RuntimeTime now) {
  return lastClick && now - *lastClick <= kDoubleClickWindow;
}

RemovalLabels removalLabels(const AppLocalizations& texts, bool affectsRunning, bool disconnect,
                            const QString& plainLabel) {
  // Disconnecting wins when both flags are set, so the reconnect notice is not shown then.
  if (disconnect) return {texts.prototypeDeleteAndDisconnect(), false};
  if (affectsRunning) return {texts.prototypeDeleteAndReconnect(), true};
  return {plainLabel, false};
}

std::optional<QUrl> supportUrl(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  // An address without a scheme, such as "example.com", parses as a valid relative URL, so the
  // scheme list is what turns it down.
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("tg") &&
      scheme != QLatin1String("mailto")) {
    return std::nullopt;
  }
  return url;
}

}  // namespace tovik
