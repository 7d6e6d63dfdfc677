#include "pages/shared/page_leave_guard.h"

#include <QObject>

namespace tovik {

namespace {

// The guard rides on the page as a child, so it goes with the page.
class LeaveGuardHolder : public QObject {
 public:
  LeaveGuardHolder(PageLeaveGuard guard, QObject* parent) : QObject(parent), guard(std::move(guard)) {
    setObjectName(QStringLiteral("page-leave-guard"));
  }
  PageLeaveGuard guard;
};

LeaveGuardHolder* holderOf(const QWidget& page) {
  for (QObject* child : page.children()) {
    if (auto* holder = dynamic_cast<LeaveGuardHolder*>(child)) return holder;
  }
  return nullptr;
}

}  // namespace

void setPageLeaveGuard(QWidget& page, PageLeaveGuard guard) {
  delete holderOf(page);
  if (guard) new LeaveGuardHolder(std::move(guard), &page);
}

bool hasPageLeaveGuard(const QWidget& page) { return holderOf(page) != nullptr; }

QCoro::Task<bool> askPageLeave(QWidget& page) {
  LeaveGuardHolder* holder = holderOf(page);
  if (!holder) co_return true;
  // A copy: the page (and its guard) may go while the question is open.
  PageLeaveGuard guard = holder->guard;
  const bool leave = co_await guard();
  co_return leave;
}

}  // namespace tovik
