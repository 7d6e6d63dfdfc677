#pragma once

// The question before a new custom route: a standard route of ordered rules, or an advanced JSON
// template. True for advanced, false for standard, none when the dialog was closed.

#include <QCoroTask>
#include <QWidget>
#include <optional>

namespace tovik {

QCoro::Task<std::optional<bool>> showCustomRoutingModeDialog(QWidget* context);

}  // namespace tovik
