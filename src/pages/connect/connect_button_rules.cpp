/*
 * Holds the button's decisions as functions without stored state: what it says and does for a
 * connection, how large its parts are, how time reads, and which lines fit in the circle. The
 * connection's phase, a pending change and the server list become one status, from which the
 * spoken name is composed. Sizes and measured lines then go through the fitting step, which
 * returns how many lines to draw and how wide each may be.
 */
#include "pages/connect/connect_button_rules.h"

#include <algorithm>
#include <cmath>

#include "service/servers/outbound/outbound_rows.h"

namespace tovik {

namespace {

// True for the phases with no transition under way; preparing, connecting and disconnecting are
// not settled.
bool settled(ConnectionPhase phase) {
  return phase == ConnectionPhase::connected || phase == ConnectionPhase::disconnected ||
         phase == ConnectionPhase::failed;
}

QString namePart(const std::string& tag) { return QString::fromStdString(splitShareLinkTag(tag).first); }

// Width of a circle of radius r at distance d from its centre: r 78 and d 30 give 144. Beyond the
// circle the clamp gives 0 instead of the root of a negative number.
double chord(double r, double d) { return 2 * std::sqrt(std::max(0.0, r * r - d * d)); }

}  // namespace

bool noSelectableServers(const ServersPageState& s) {
  // A list that is not ready or has failed says nothing about its servers, so it does not count as
  // empty. A ready list without rows does.
  if (!s.ready || s.failed || s.configuration.connection.expert) return false;
  for (const CoreConfigData& row : s.servers()) {
    if (s.catalog.selectable(row)) return false;
  }
  return true;
}

ConnectButtonStatus connectButtonStatus(const AppLocalizations& texts, const ConnectionView& view,
                                        const std::optional<QString>& pendingChange, bool noServers,
                                        const std::optional<QString>& homeServerName) {
  ConnectButtonStatus s;
  const ConnectionPhase phase = view.phase;
  const bool canDisconnect = view.canDisconnect();
  s.connected = phase == ConnectionPhase::connected;
  s.failedNotConnected = view.failed() && !s.connected;
  const bool connectionPending = pendingChange && *pendingChange == QLatin1String("connection");
  // A pending connection change in a settled phase means the phase has not moved yet. Preparing
  // and connecting do not count as busy, which keeps the cancel line visible.
  s.busy = (connectionPending && settled(phase)) || phase == ConnectionPhase::disconnecting;
  s.addMode = noServers && settled(phase) && !canDisconnect && !s.busy;

  // The name comes from the first source present: profile, final exit, first entry, then the home
  // server's name.
  if (view.runtime) {
    if (const auto& profile = view.runtime->profile()) {
      s.displayName = QString::fromStdString(profile->name);
    } else if (const auto& exit = view.runtime->finalExit()) {
      s.displayName = namePart(exit->name);
    } else if (!view.runtime->entries().empty()) {
      s.displayName = namePart(view.runtime->entries().front().name);
    }
  }
  if (!s.displayName) s.displayName = homeServerName;

  // The order matters: a connected phase wins over busy, so a change pending while connected still
  // reads as connected. A connection that can be disconnected in a settled phase other than
  // connected reads as failed.
  if (s.connected) {
    s.statusLabel = texts.prototypeConnected();
  } else if (phase == ConnectionPhase::preparing || phase == ConnectionPhase::connecting) {
    s.statusLabel = texts.prototypeConnecting();
  } else if (phase == ConnectionPhase::disconnecting) {
    s.statusLabel = texts.prototypeDisconnecting();
  } else if (s.busy) {
    s.statusLabel = texts.prototypeConnecting();
  } else if (canDisconnect) {
    s.statusLabel = texts.prototypeConnectionFailed();
  } else if (!s.addMode && s.failedNotConnected) {
    s.statusLabel = texts.prototypeTryAgain();
  } else {
    s.statusLabel = texts.prototypeConnect();
  }

  if (phase == ConnectionPhase::preparing || phase == ConnectionPhase::connecting) {
    s.secondaryLabel = texts.prototypeCancel();
  } else if (canDisconnect) {
    s.secondaryLabel = texts.prototypeDisconnect();
  }
  if (s.addMode) s.addLabel = texts.addConnection();

  // Any pending change blocks the press in a settled phase, not just a connection change. While
  // preparing or connecting the press stays active, so the attempt can be cancelled.
  if (phase == ConnectionPhase::disconnecting || (pendingChange && settled(phase))) {
    s.press = ConnectPress::none;
  } else {
    s.press = s.addMode ? ConnectPress::addServers : ConnectPress::connectionAction;
  }
  if (view.runtime) s.startedAt = view.runtime->startedAt();
  return s;
}

QString connectButtonAccessibleName(const ConnectButtonStatus& status, const std::optional<QString>& clock) {
  // With no servers to connect to, the add label replaces the whole name.
  if (status.addMode && status.addLabel) return *status.addLabel;
  QStringList parts{status.statusLabel};
  if (status.displayName && !status.displayName->isEmpty()) parts << *status.displayName;
  if (clock) parts << *clock;
  if (status.secondaryLabel) parts << *status.secondaryLabel;
  return parts.join(QStringLiteral(" · "));
}

ConnectButtonSizes connectButtonSizes(int scalePercent, bool wide, bool connectedNotBusy) {
  const double f = std::clamp(scalePercent, 25, 150) / 100.0;
  ConnectButtonSizes s;
  s.diameter = (wide ? 214 : 160) * f;
  s.stack = (wide ? 290 : 236) * f;
  s.ring = s.stack - 52 * f;
  // The connected icon has two fixed sizes instead of scaling: narrow at 100 % has diameter 160
  // and icon 29, at 50 % diameter 80 and icon 20.
  if (connectedNotBusy) {
    s.icon = s.diameter > 92 ? 29 : 20;
  } else {
    s.icon = (wide ? 38 : 30) * f;
  }
  // Not scaled: a narrow layout caps the name at 123.2 at every setting, and in a small circle the
  // chord limits it first.
  s.nameCap = (wide ? 214 : 160) * 0.77;
  s.failureIcon = wide ? 29 : 24;
  return s;
}

bool wideConnectLayout(int windowWidth) { return windowWidth > 720; }

// Minutes are padded only after an hour: 65 gives "1:05", 3725 gives "1:02:05".
QString elapsedClockText(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(0, seconds);
  const std::int64_t h = seconds / 3600;
  const std::int64_t m = (seconds % 3600) / 60;
  const std::int64_t s = seconds % 60;
  const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (h == 0) return QString::number(m) + QLatin1Char(':') + two(s);
  return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

std::int64_t elapsedSeconds(std::optional<RuntimeTime> startedAt, RuntimeTime now) {
  if (!startedAt) return 0;
  // The count is in microseconds and the division drops the fraction. A start later than now gives
  // 0.
  return std::max<std::int64_t>(0, (now - *startedAt).count() / 1'000'000);
}

ButtonFit fitButtonLines(double diameter, double iconSize, const std::vector<ButtonLine>& lines, double nameCap,
                         double ellipsisWidth) {
  const double r = diameter / 2 - 2;
  const double c = 0.8 * diameter;
  // Tries all lines first, then drops the last until the rest fit. Diameter 160, icon 30 and two
  // lines of 20 give r 78 and h 74; the lines span -3 to 17 and 17 to 37 from the centre, with
  // room for about 152 and 137.
  for (int j = static_cast<int>(lines.size()); j >= 1; --j) {
    double h = iconSize + 4;
    for (int i = 0; i < j; ++i) h += lines[static_cast<std::size_t>(i)].height;
    if (h >= 2 * r) continue;
    // The icon's top edge is at the block's upper end, where the circle is narrower than at the
    // middle.
    if (iconSize > chord(r, h / 2)) continue;
    double top = iconSize + 4 - h / 2;
    ButtonFit fit;
    bool fits = true;
    for (int i = 0; i < j && fits; ++i) {
      const ButtonLine& line = lines[static_cast<std::size_t>(i)];
      const double bottom = top + line.height;
      // The edge farther from the centre has the shorter chord, so it decides the line's room.
      const double far = std::max(std::abs(top), std::abs(bottom));
      double room = chord(r, far);
      // The text was wrapped for width c, so less room would break it differently; zero rejects
      // the line.
      if (line.wraps) room = room >= c ? c : 0;
      if (line.kind == ButtonLine::Kind::name) room = std::min(room, nameCap);
      // A name may be elided, so room for two ellipsis widths is enough, or its full width if that
      // is smaller.
      const double needed = line.kind == ButtonLine::Kind::name ? std::min(line.width, 2 * ellipsisWidth) : line.width;
      fits = room >= needed;
      fit.maxWidths.push_back(room);
      top = bottom;
    }
    if (fits) {
      fit.lines = j;
      return fit;
    }
  }
  // Zero lines means the icon alone, also when no lines were given.
  return ButtonFit{};
}

}  // namespace tovik
