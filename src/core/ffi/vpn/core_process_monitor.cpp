/*
 * Follows the core processes until they exit and reports the resulting VPN status. A pid query
 * brings the watches in line with the processes found; the exit of a watched one starts a new
 * query, whose answer decides between connected and disconnected. Answers that arrive late are
 * told apart by two counters: queryToken_ rises with each query, generation_ with each clearing of
 * the watches. The monitor may be destroyed during a wait, so its members are touched afterwards
 * only once the QPointer has been checked.
 */
#include "core/ffi/vpn/core_process_monitor.h"

#include <algorithm>

namespace tovik {

CoreProcessMonitor::CoreProcessMonitor(Operations operations, QObject* parent)
    : QObject(parent), ops_(std::move(operations)) {}

CoreProcessMonitor::~CoreProcessMonitor() { dispose(); }

QCoro::Task<void> CoreProcessMonitor::observe() {
  QPointer<CoreProcessMonitor> self(this);
  // Set before the query, because readPids places watches only while observing.
  observing_ = true;
  auto query = readPids();  // raises the token before its first wait
  const std::int64_t token = queryToken_;
  std::exception_ptr failure;
  try {
    co_await query;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // Only the newest query's failure ends the observation; after a later query or a dispose the
  // token differs. The caller gets the error either way.
  if (self && queryToken_ == token) dispose();
  std::rethrow_exception(failure);
}

QCoro::Task<CorePids> CoreProcessMonitor::readPids() {
  QPointer<CoreProcessMonitor> self(this);
  const std::int64_t token = ++queryToken_;
  CorePids ids = co_await ops_.findPids();
  // An overtaken answer still goes to the caller but leaves the watches alone.
  if (self && observing_ && queryToken_ == token) syncWatches(ids);
  co_return ids;
}

std::int64_t CoreProcessMonitor::invalidateQueries() { return queryToken_++; }

void CoreProcessMonitor::clearWatches() {
  ++generation_;
  invalidateQueries();
  // The list is emptied before the cancels, so an exit delivered during one finds its entry no
  // longer held and is ignored.
  auto dropped = std::move(watches_);
  watches_.clear();
  for (auto& [id, entry] : dropped) entry->watch->cancel();
}

void CoreProcessMonitor::dispose() {
  observing_ = false;
  clearWatches();
}

std::vector<CorePid> CoreProcessMonitor::watchedPids() const {
  std::vector<CorePid> ids;
  for (const auto& [id, entry] : watches_) ids.push_back(id);
  return ids;
}

void CoreProcessMonitor::syncWatches(const CorePids& ids) {
  // Works on a copy of the ids, as the loop erases from the list. With 10 and 20 watched and 20
  // and 30 found, 10 is cancelled, 20 keeps its watch and 30 gets a new one.
  for (CorePid id : watchedPids()) {
    if (ids.count(id)) continue;
    auto it = std::find_if(watches_.begin(), watches_.end(), [id](const auto& item) { return item.first == id; });
    auto entry = it->second;
    watches_.erase(it);
    entry->watch->cancel();
  }
  for (CorePid id : ids) watch(id);
}

void CoreProcessMonitor::watch(CorePid id) {
  for (const auto& item : watches_)
    if (item.first == id) return;
  auto entry = std::make_shared<Watch>();
  entry->watch = ops_.watchExit(id);
  entry->generation = generation_;
  // Listed before the callbacks are attached, so that an outcome delivered at once finds its
  // entry.
  watches_.emplace_back(id, entry);
  QPointer<CoreProcessMonitor> self(this);
  // Weak, because the entry owns the watch that receives these callbacks; a strong pointer kept
  // there would form a cycle.
  std::weak_ptr<Watch> weak = entry;
  entry->watch->onOutcome(
      [self, id, weak](bool exited) {
        auto held = weak.lock();
        if (self && held) self->handleExit(id, held, exited);  // runs on by itself
      },
      [self, id, weak](std::exception_ptr error) {
        auto held = weak.lock();
        if (self && held) self->handleError(id, held, error);
      });
}

// Compares the entry as well as the id, so an outcome of an earlier watch on the same pid does not
// match its successor.
bool CoreProcessMonitor::holds(CorePid id, const std::shared_ptr<Watch>& entry) const {
  return std::any_of(watches_.begin(), watches_.end(),
                     [&](const auto& item) { return item.first == id && item.second == entry; });
}

void CoreProcessMonitor::remove(CorePid id) {
  watches_.erase(std::remove_if(watches_.begin(), watches_.end(), [id](const auto& item) { return item.first == id; }),
                 watches_.end());
}

bool CoreProcessMonitor::isCurrent(const Watch& entry) const {
  // An entry without a token failed in the watch itself; one with a token speaks for its query and
  // counts only while that is the latest.
  return observing_ && ops_.canReport() && generation_ == entry.generation &&
         (!entry.queryToken || *entry.queryToken == queryToken_);
}

QCoro::Task<void> CoreProcessMonitor::handleExit(CorePid id, std::shared_ptr<Watch> entry, bool exited) {
  QPointer<CoreProcessMonitor> self(this);
  if (!holds(id, entry)) co_return;  // cancelled or replaced
  // Removed before the query, so the pid can be watched afresh if it is still found.
  remove(id);
  if (!exited || !observing_ || !ops_.canReport()) co_return;
  auto query = readPids();
  // readPids has already raised the token, so this is the new query's own. If two processes exit
  // in quick succession, the second query overtakes the first and only the second reports.
  entry->queryToken = queryToken_;
  CorePids ids;
  std::exception_ptr failure;
  try {
    ids = co_await query;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    handleError(id, entry, failure);
    co_return;
  }
  if (isCurrent(*entry)) ops_.reportStatus(ids.empty() ? VpnStatus::disconnected : VpnStatus::connected);
}

void CoreProcessMonitor::handleError(CorePid id, const std::shared_ptr<Watch>& entry, std::exception_ptr error) {
  // After a failed query the entry has already been removed by handleExit, so this applies to
  // errors of a watch still listed.
  if (holds(id, entry)) {
    remove(id);
    entry->watch->cancel();
  }
  if (isCurrent(*entry)) ops_.reportError(error);
}

}  // namespace tovik
