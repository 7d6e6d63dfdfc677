#pragma once

// A page with unsaved work asks before the router leaves it for another location (a branch
// chosen in the shell, a link handed over, any go). The guard answers true to leave, false to
// stay; a page without a guard is left at once. A guard that answers without waiting (nothing to
// lose) lets the go happen at once too.

#include <QCoroTask>
#include <QWidget>
#include <functional>

namespace tovik {

using PageLeaveGuard = std::function<QCoro::Task<bool>()>;

// Installs `guard` on `page` (an empty one removes it); it lives as long as the page.
void setPageLeaveGuard(QWidget& page, PageLeaveGuard guard);
// Whether `page` has a guard installed.
bool hasPageLeaveGuard(const QWidget& page);
// Asks `page`'s guard; true when it has none.
QCoro::Task<bool> askPageLeave(QWidget& page);

}  // namespace tovik
