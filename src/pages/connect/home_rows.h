#pragma once

// The home list's rows as its lazy row list shows them: for each group a header, its shown rows
// (none while the group is collapsed) and the gap that closes its card. With many thousands of
// servers, splitting the catalogue into groups takes longer than a frame, so the list has it
// made off the UI thread from copies of what it depends on; its other changes (a choice, a
// phase, a pending action, a failed probe) only redraw the rows in sight.

#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "l10n/app_localizations.h"
#include "pages/servers/server_group.h"
#include "pages/shared/rows/row_offsets.h"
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

// Rows made off the UI thread with their heights laid out ahead for the density they were made
// for: the list only takes them in the turn they arrive.
struct BuiltHomeRows {
  std::shared_ptr<const HomeRows> rows;
  std::optional<RowOffsets> offsets;
  bool compact = false;
};

// The room of a card around its rows and between two cards.
int homeCardPadding(bool compact);
int homeCardSpacing(bool compact);
// The height a header or server row is taken to have until it is measured.
int homeEstimatedHeight(bool compact);
// A row's height known before it is made: the gap that closes a card (its bottom padding and
// border, then the room to the next card). Headers and server rows are measured: none.
std::optional<int> homeFixedHeight(const HomeRows& rows, int index, bool compact);
// Every row's height as the list takes it before it measures any.
RowOffsets homeRowOffsets(const HomeRows& rows, bool compact);

// A collapsed group shows no rows, unless its provider locks it open.
bool homeGroupCollapsed(const ServerGroup& group, const QSet<QString>& collapsed);

HomeRows buildHomeRows(const ServerCatalog& catalog, const QString& query, const QSet<QString>& collapsed,
                       const AppLocalizations& texts);

// The id of the home group that lists the active row (also when a search hides it).
QString homeGroupIdOf(const ServerCatalog& catalog, const CoreConfigData& row);

}  // namespace tovik
