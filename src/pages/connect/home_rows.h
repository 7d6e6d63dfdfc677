#pragma once

// The home list's rows as its lazy row list shows them: for each group a header, its shown rows
// (none while the group is collapsed) and the gap that closes its card. With many thousands of
// servers, splitting the catalogue into groups takes longer than a frame, so the list has it
// made off the UI thread from copies of what it depends on; its other changes (a choice, a
// phase, a pending action, a failed probe) only redraw the rows in sight.

#include <QSet>
#include <QString>
#include <vector>

#include "l10n/app_localizations.h"
#include "pages/servers/server_group.h"
#include "service/servers/catalog/server_catalog.h"

namespace tovik {

struct HomeRows {
  enum Kind { headerKind = 0, rowKind = 1, gapKind = 2 };
  struct Item {
    Kind kind;
    int group;
    int row;  // the index into the group's visible rows
  };

  // What the rows were made from.
  ServerCatalog catalog = ServerCatalog();
  QString query;
  QSet<QString> collapsed;
  QString locale;

  std::vector<ServerGroup> groups;
  std::vector<Item> items;
  std::vector<int> headerItem;  // each group's header, then its gap: the card's end
  std::vector<int> gapItem;

  // The same headers, rows and gaps in the same places (the rows themselves may differ).
  bool sameShape(const HomeRows& other) const;
};

// A collapsed group shows no rows, unless its provider locks it open.
bool homeGroupCollapsed(const ServerGroup& group, const QSet<QString>& collapsed);

HomeRows buildHomeRows(const ServerCatalog& catalog, const QString& query, const QSet<QString>& collapsed,
                       const AppLocalizations& texts);

// The id of the home group that lists the active row (also when a search hides it).
QString homeGroupIdOf(const ServerCatalog& catalog, const CoreConfigData& row);

}  // namespace tovik
