#pragma once

// The arguments that routed pages take as the router's extra value. Each page that needs one
// takes exactly one fixed type; the route table checks the type before it builds the page.
// The records whose pages do not exist yet are declared here with no members: their screens
// give them their fields.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "pages/shared/share/share_page_params.h"
#include "service/advanced/policy_editor/policy_editor_draft.h"
#include "service/advanced/tunnel/outbound_interface_option.h"

namespace tovik {

struct ServerResourceParams {};
struct ServerSourceParams {};
struct ServerGroupParams {};
struct ManualOrderParams {};
struct ServerExitPickerParams {};
struct SubscriptionEditParams {};
struct LogFileViewerParams {};
struct ConfigFileViewerParams {};
// The interface list's argument: the offered interfaces and the name chosen so far.
struct SetupInterfaceParams {
  std::vector<OutboundInterfaceOption> interfaces;
  QString selected;
};
// The servers page's state holder, passed by pointer to the manual groups page.
class ServersController;

// The pair the Android app list takes: the filter text and the chosen packages.
using AndroidAppsArgument = std::pair<QString, QStringList>;

}  // namespace tovik
