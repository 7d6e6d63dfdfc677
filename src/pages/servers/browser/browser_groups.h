#pragma once

// The browser's groups, made off the UI thread: splitting and filtering a catalogue of many
// thousands of servers takes longer than a frame, so the groups are rebuilt on a worker each
// time the catalogue or the search text changes and published when ready. Only the latest
// request counts: a change that comes while a build runs starts one more build after it, with
// the state as it is then.

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "l10n/app_localizations.h"
#include "pages/servers/server_group.h"
#include "pages/servers/worker_texts.h"
#include "service/servers/catalog/server_catalog.h"

namespace tovik {

class ServersController;

// What a group's summary and its "Use" button need of all its rows, counted off the UI thread:
// the rows that can be chosen and the best measured latency among them.
struct GroupFacts {
  std::int64_t selectable = 0;
  std::optional<std::int64_t> best;
};

// What one catalogue snapshot gives without a search: the groups, every manual server, and the
// facts of each group (by id) and of all manual servers. Builds for other search texts over the
// same snapshot share it, so a keystroke only filters.
struct BrowserGroupBase {
  std::vector<ServerGroup> all;
  ServerList manualRows;
  std::map<QString, GroupFacts> facts;
  GroupFacts manualFacts;
};

// One build: the snapshot's groups and, while a search filters them, the groups it leaves.
struct BrowserGroupSet {
  std::shared_ptr<const BrowserGroupBase> base = std::make_shared<BrowserGroupBase>();
  std::optional<std::vector<ServerGroup>> searched;

  // With the search filter (the groups themselves when nothing is searched) and without it.
  const std::vector<ServerGroup>& filtered() const { return searched ? *searched : base->all; }
  const std::vector<ServerGroup>& all() const { return base->all; }
  const ServerList& manualRows() const { return base->manualRows; }
  const GroupFacts& manualFacts() const { return base->manualFacts; }
  const GroupFacts* factsOf(const QString& groupId) const;
};

// Lets go of a build: the last holder frees its many rows on a worker, not on the UI thread.
void releaseGroupSet(std::shared_ptr<const void> value);

// The group without its rows (views keep this; a copy of every row on each redraw would hold
// up the window with many servers).
ServerGroup groupHeader(const ServerGroup& group);

// The group's summary line and whether its selection can be used, as the servers holder has
// them, from the facts counted for the group.
QString groupSummary(const ServersController& controller, const ServerGroup& group, const GroupFacts& facts);
bool selectionUsable(const ServersController& controller, const ServerSelection& selection, const ServerList& rows,
                     const GroupFacts& facts);
bool groupUsable(const ServersController& controller, const ServerGroup& group, const GroupFacts& facts);

class BrowserGroups : public QObject {
  Q_OBJECT

 public:
  explicit BrowserGroups(ServersController& controller, QObject* parent = nullptr);
  ~BrowserGroups() override;

  // With the search filter (the browser's list) and without it (group pages).
  const std::vector<ServerGroup>& filtered() const { return set_->filtered(); }
  const std::vector<ServerGroup>& all() const { return set_->all(); }
  const ServerList& manualRows() const { return set_->manualRows(); }
  // The last build, kept alive for the views that show its rows.
  std::shared_ptr<const BrowserGroupSet> set() const { return set_; }
  // The groups of the holder's current catalogue and search text have been published.
  bool current() const;
  // The group with this id among all groups, or null.
  const ServerGroup* find(const QString& id) const;

  // Starts a build when the holder's catalogue or search text differs from the last one built.
  void refresh();

 signals:
  void changed();

 private:
  void start();

  ServersController& controller_;
  std::shared_ptr<const BrowserGroupSet> set_ = std::make_shared<BrowserGroupSet>();
  ServerCatalog built_;
  QString builtQuery_;
  QString builtLocale_;
  bool hasBuilt_ = false;
  bool running_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovik
