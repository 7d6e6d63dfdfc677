#pragma once

// What the connect button shows and does, as plain rules: the status label, the secondary and
// add labels, the press action, the sizes by the size setting, the elapsed clock and the fitting
// of the button's lines into its circle.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "l10n/app_localizations.h"
#include "pages/servers/servers_page_state.h"
#include "service/connect/view/connection_view.h"

namespace tovik {

enum class ConnectPress { none, addServers, connectionAction };

struct ConnectButtonStatus {
  bool connected = false;
  bool failedNotConnected = false;
  bool busy = false;
  bool addMode = false;
  QString statusLabel;
  std::optional<QString> secondaryLabel;
  std::optional<QString> addLabel;
  std::optional<QString> displayName;
  ConnectPress press = ConnectPress::none;
  std::optional<RuntimeTime> startedAt;
  bool operator==(const ConnectButtonStatus&) const = default;
};

// Nothing to connect to: the servers state is loaded, not failed, not in expert mode, and no
// server can be chosen.
bool noSelectableServers(const ServersPageState& servers);

ConnectButtonStatus connectButtonStatus(const AppLocalizations& texts, const ConnectionView& view,
                                        const std::optional<QString>& pendingChange, bool noServers,
                                        const std::optional<QString>& homeServerName);

// The accessibility label: the add label in add mode, else status, name, clock and secondary
// label joined with " · ".
QString connectButtonAccessibleName(const ConnectButtonStatus& status, const std::optional<QString>& clock);

struct ConnectButtonSizes {
  double diameter = 0;
  double stack = 0;  // the glow's square
  double ring = 0;
  double icon = 0;
  double nameCap = 0;  // not scaled by the setting
  double failureIcon = 0;
  bool operator==(const ConnectButtonSizes&) const = default;
};

// scalePercent: the size setting (25..150); wide: the window is wider than 720 px.
ConnectButtonSizes connectButtonSizes(int scalePercent, bool wide, bool connectedNotBusy);
bool wideConnectLayout(int windowWidth);

// "m:ss" below an hour, "h:mm:ss" from an hour on; negative counts read as 0.
QString elapsedClockText(std::int64_t seconds);
std::int64_t elapsedSeconds(std::optional<RuntimeTime> startedAt, RuntimeTime now);

// One line of the button's content, measured on one line.
struct ButtonLine {
  enum class Kind { status, clock, name, secondary } kind = Kind::status;
  double width = 0;
  double height = 0;
  bool wraps = false;  // the status label, laid out on up to two lines at 80 % of the diameter
};

struct ButtonFit {
  int lines = 0;                  // how many of the candidate lines are drawn
  std::vector<double> maxWidths;  // the room of each drawn line
};

// Finds the most lines, in order, that fit with the icon into the circle of the diameter.
// ellipsisWidth: the width of "…" in the name's style (a name may be cut to twice that).
ButtonFit fitButtonLines(double diameter, double iconSize, const std::vector<ButtonLine>& lines, double nameCap,
                         double ellipsisWidth);

}  // namespace tovik
