/*
 * Holds an editable copy of the list and runs its load and save one at a time. The busy flag in
 * the state is the lock: reload and save set it before awaiting, and while it is set reorder,
 * reload, save and cancel do nothing. settle() emits the states that are not busy. The baseline
 * changes only after a successful load, so moves leave alone what a save is checked against.
 */
#include "pages/servers/order/manual_order_controller.h"

#include "core/async/cancellation_signal.h"
#include "core/errors/errors.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

std::vector<std::int64_t> idsOf(const std::vector<ManualOrderItem>& items) {
  std::vector<std::int64_t> ids;
  ids.reserve(items.size());
  for (const ManualOrderItem& item : items) ids.push_back(item.id);
  return ids;
}

// The save functions report with a format error that the members changed meanwhile.
bool membersChanged(const std::exception_ptr& error) {
  // Rethrowing is how the type behind an exception_ptr is found.
  try {
    std::rethrow_exception(error);
  } catch (const FormatError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

QString manualOrderNotice(const AppLocalizations& texts, const std::exception_ptr& error) {
  if (!error) return {};
  return membersChanged(error) ? texts.manualOrderChanged() : appFailureMessage(texts, error);
}

// The base copies the items before params is moved, and baseline_ reads params_, which must stay
// declared ahead of it.
ManualOrderController::ManualOrderController(ManualOrderParams params, PageUi& ui, QObject* parent)
    : PageCubit(ManualOrderState{params.items, false, nullptr}, ui, parent),
      params_(std::move(params)),
      baseline_(idsOf(params_.items)) {}

void ManualOrderController::settle(std::vector<ManualOrderItem> items, std::exception_ptr error) {
  emitState(ManualOrderState{std::move(items), false, std::move(error)});
}

void ManualOrderController::reorder(int from, int to) {
  const int count = static_cast<int>(state().items.size());
  if (state().busy || from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  std::vector<ManualOrderItem> items = state().items;
  const ManualOrderItem moved = items[static_cast<std::size_t>(from)];
  items.erase(items.begin() + from);
  // The target is an index in the finished list: with A B C D, moving 0 to 2 erases A, leaving B C
  // D, and inserts it at 2 for B C A D.
  items.insert(items.begin() + to, moved);
  settle(std::move(items));
}

QCoro::Task<void> ManualOrderController::reload() {
  if (state().busy || !params_.load) co_return;
  emitState(ManualOrderState{state().items, true, nullptr});
  try {
    std::vector<ManualOrderItem> loaded = co_await guard(params_.load());
    baseline_ = idsOf(loaded);
    settle(std::move(loaded));
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    // A failed load keeps the arranged items and the old baseline.
    settle(state().items, std::current_exception());
  }
}

QCoro::Task<bool> ManualOrderController::save() {
  if (state().busy || !params_.save) co_return false;
  emitState(ManualOrderState{state().items, true, nullptr});
  try {
    co_await guard(params_.save(baseline_, idsOf(state().items)));
  } catch (const CancelledError&) {
    co_return false;
  } catch (...) {
    settle(state().items, std::current_exception());
    co_return false;
  }
  settle(state().items);
  co_return isPageActive();
}

QCoro::Task<void> ManualOrderController::saveAndClose() {
  // Another page may have come to the front while the save ran, so the toast and the pop need this
  // one to be current still.
  if (!co_await save() || !pageUi()->isCurrent()) co_return;
  pageUi()->toast(pageUi()->texts().prototypeSettingsSaved());
  pageUi()->pop(QVariant(true));
}

void ManualOrderController::cancel() {
  if (canLeave()) pageUi()->pop();
}

}  // namespace tovik
