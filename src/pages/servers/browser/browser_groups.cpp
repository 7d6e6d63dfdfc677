/*
 * Keeps one published build and replaces it when the holder's snapshot, search text or language no
 * longer matches it. refresh() decides, start() copies the state and builds from the copies in the
 * pool, and the coroutine then stores the result with the state it was made from before it emits
 * `changed`. The free functions count facts during the build, and later judge from them whether a
 * group can be used, so the UI thread need not walk each group's rows again.
 */
#include "pages/servers/browser/browser_groups.h"

#include <QCoreApplication>
#include <utility>

#include "core/async/launch.h"
#include "core/async/run_in_pool.h"
#include "pages/servers/server_labels.h"
#include "pages/servers/servers_controller.h"

namespace tovik {

namespace {

// Every selectable row counts, but only outbound rows with a measured delay compete for `best`.
// Outbound rows of 80 and 45 plus an unselectable one of 20 give selectable 2 and best 45.
GroupFacts countFacts(const ServerCatalog& catalog, const ServerList& rows) {
  GroupFacts facts;
  for (const CoreConfigData& row : rows) {
    if (!catalog.selectable(row)) continue;
    ++facts.selectable;
    if (row.type == QLatin1String("outbound") && measuredDelay(row.delay) && (!facts.best || row.delay < *facts.best)) {
      facts.best = row.delay;
    }
  }
  return facts;
}

// Splits with an empty search text, so the result does not depend on the query and later builds
// over the same snapshot can share it.
std::shared_ptr<const BrowserGroupBase> buildBase(const ServerCatalog& catalog, const AppLocalizations& texts) {
  auto base = std::make_shared<BrowserGroupBase>();
  const ServerGroups split(catalog, QString());
  base->all = split.groups(texts, false);
  base->manualRows = split.manualServers();
  for (const ServerGroup& group : base->all) base->facts[group.id] = countFacts(catalog, group.rows);
  base->manualFacts = countFacts(catalog, base->manualRows);
  return base;
}

// The smart mode's final exit, which cannot carry the traffic in.
std::optional<std::int64_t> finalExit(const ServersController& controller) {
  const ConnectionSettings& settings = controller.state().configuration.connection;
  if (settings.trafficMode != TrafficMode::smart) return std::nullopt;
  return settings.smart.finalExitId();
}

}  // namespace

void releaseGroupSet(std::shared_ptr<const void> value) {
  // With another holder left, dropping this pointer frees nothing large, and that holder takes
  // over the release.
  if (!value || value.use_count() > 1) return;
  auto drop = [value = std::move(value)]() mutable -> QCoro::Task<void> {
    // The pointer is moved, not copied, at both steps: a copy left in the coroutine would be the
    // last one and free the rows outside the worker.
    auto job = [held = std::move(value)]() mutable { held.reset(); };
    co_await runInPool(std::move(job));
  };
  // Launched on the application object, so the release does not depend on the widget or holder
  // that let go.
  launch(QCoreApplication::instance(), QStringLiteral("Release server groups"), std::move(drop));
}

// `rows` stays empty, so a header must not go to groupSummary, which takes the total from `rows`.
ServerGroup groupHeader(const ServerGroup& group) {
  ServerGroup header;
  header.id = group.id;
  header.name = group.name;
  header.source = group.source;
  header.selection = group.selection;
  header.manualGroupId = group.manualGroupId;
  return header;
}

const GroupFacts* BrowserGroupSet::factsOf(const QString& groupId) const {
  const auto it = base->facts.find(groupId);
  return it == base->facts.end() ? nullptr : &it->second;
}

// A provider group shows only its number of rows. Others show selectable, total and best, such as
// 2, 3 and 45, with a dash when nothing was measured.
QString groupSummary(const ServersController& controller, const ServerGroup& group, const GroupFacts& facts) {
  const AppLocalizations& texts = controller.texts();
  if (controller.providerGroup(group)) return texts.providerConfigurationCount(static_cast<qint64>(group.rows.size()));
  const QString best = facts.best ? QString::number(*facts.best) : QStringLiteral("—");
  return texts.prototypeGroupAvailability(facts.selectable, static_cast<qint64>(group.rows.size()), best);
}

// `facts` must have been counted over these same `rows`. The smart mode's final exit is taken off
// if it was counted: with 2 entries needed and 2 selectable rows, one of them the exit, 1 is left
// and the answer is false.
bool selectionUsable(const ServersController& controller, const ServerSelection& selection, const ServerList& rows,
                     const GroupFacts& facts) {
  const std::int64_t needed = controller.entryCount(selection);
  if (needed < 1) return false;
  std::int64_t usable = facts.selectable;
  if (const std::optional<std::int64_t> exit = finalExit(controller)) {
    for (const CoreConfigData& row : rows) {
      if (row.id == *exit && controller.state().catalog.selectable(row)) --usable;
    }
  }
  return usable >= needed;
}

bool groupUsable(const ServersController& controller, const ServerGroup& group, const GroupFacts& facts) {
  if (controller.providerGroup(group) || !group.selection) return false;
  return selectionUsable(controller, *group.selection, group.rows, facts);
}

BrowserGroups::BrowserGroups(ServersController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {}

// A build still in the pool shares this flag and reads it before it touches any member.
BrowserGroups::~BrowserGroups() { *alive_ = false; }

bool BrowserGroups::current() const {
  const ServersPageState& s = controller_.state();
  // The groups carry texts of the window's language ("Ungrouped"): a new language builds again.
  return hasBuilt_ && built_.sameSnapshot(s.catalog) && builtQuery_ == s.serverSearchQuery &&
         builtLocale_ == controller_.texts().localeName();
}

// The pointer leads into the published set and lasts only while that set is held; a caller that
// keeps it must keep set() too.
const ServerGroup* BrowserGroups::find(const QString& id) const {
  for (const ServerGroup& group : set_->all()) {
    if (group.id == id) return &group;
  }
  return nullptr;
}

// A call during a build is not recorded: the build's end calls refresh() again and compares with
// the state of that moment.
void BrowserGroups::refresh() {
  if (running_ || current()) return;
  start();
}

void BrowserGroups::start() {
  running_ = true;
  // These copies are also what is recorded as built, so a change made during the build shows up as
  // a difference afterwards.
  const ServerCatalog catalog = controller_.state().catalog;
  const QString query = controller_.state().serverSearchQuery;
  const QString locale = controller_.texts().localeName();
  const std::shared_ptr<const AppLocalizations> texts = workerTexts(controller_.texts());
  // The last build's snapshot groups still hold when only the search text changed.
  std::shared_ptr<const BrowserGroupBase> base;
  if (hasBuilt_ && built_.sameSnapshot(catalog) && builtLocale_ == locale) base = set_->base;
  std::shared_ptr<bool> alive = alive_;
  auto build = [this, alive, catalog, query, locale, texts, base]() -> QCoro::Task<void> {
    auto job = [catalog, query, texts, base]() mutable {
      auto set = std::make_shared<BrowserGroupSet>();
      set->base = base ? std::move(base) : buildBase(catalog, *texts);
      // A search text of blanks only leaves `searched` unset, and filtered() then returns all
      // groups.
      if (!query.trimmed().isEmpty()) set->searched = ServerGroups(catalog, query).filter(set->base->all);
      return std::shared_ptr<const BrowserGroupSet>(std::move(set));
    };
    std::shared_ptr<const BrowserGroupSet> built;
    try {
      built = co_await runInPool(std::move(job));
    } catch (...) {
      // After a failure the old set and its recorded state stay, so the next refresh() tries
      // again.
      if (*alive) running_ = false;
      throw;
    }
    if (!*alive) co_return;
    running_ = false;
    releaseGroupSet(std::exchange(set_, std::move(built)));
    built_ = catalog;
    builtQuery_ = query;
    builtLocale_ = locale;
    hasBuilt_ = true;
    emit changed();
    // The holder moved on while this build ran (unless a redraw on `changed` started the next
    // build already: two at once would each start two more when they end).
    if (*alive) refresh();
  };
  launch(this, QStringLiteral("Server groups"), build);
}

}  // namespace tovik
