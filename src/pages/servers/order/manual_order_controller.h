#pragma once

// The manual order page's state holder: the items in the order the user arranged, the ids as
// they were first given or last loaded (the baseline the save is checked against), and the
// failure of the last load or save. Any new state clears a shown failure unless it reports one.

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>
#include <vector>

#include "pages/servers/order/manual_order_params.h"
#include "pages/shared/page_cubit.h"

namespace tovik {

struct ManualOrderState {
  std::vector<ManualOrderItem> items;
  bool busy = false;
  std::exception_ptr error;
  bool operator==(const ManualOrderState&) const = default;
};

// The notice above the list for a failure: the members changed (the save's format error asks
// for a reload) or the failure's own message.
QString manualOrderNotice(const AppLocalizations& texts, const std::exception_ptr& error);

class ManualOrderController : public PageCubit<ManualOrderState> {
  Q_OBJECT

 public:
  ManualOrderController(ManualOrderParams params, PageUi& ui, QObject* parent = nullptr);

  const ManualOrderParams& params() const { return params_; }
  const std::vector<std::int64_t>& baselineIds() const { return baseline_; }

  // Moves the item at `from` to `to` (the place it takes in the new list).
  void reorder(int from, int to);
  // Replaces the items and the baseline with a fresh list.
  QCoro::Task<void> reload();
  // Stores the order shown; true when it was saved.
  QCoro::Task<bool> save();
  // Save's button: saves, then says so and closes the page with true.
  QCoro::Task<void> saveAndClose();
  // Leaves without a result; refused while busy (as is the back action).
  void cancel();
  bool canLeave() const { return !state().busy; }

 private:
  void settle(std::vector<ManualOrderItem> items, std::exception_ptr error = nullptr);

  ManualOrderParams params_;
  std::vector<std::int64_t> baseline_;
};

}  // namespace tovik
