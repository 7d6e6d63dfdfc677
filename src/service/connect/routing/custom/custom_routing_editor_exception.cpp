/*
 * Builds the failure from one reason text that serves as its code and decides its category; an
 * unknown reason counts as input.
 */
#include "service/connect/routing/custom/custom_routing_editor_exception.h"

namespace tovik {

namespace {

FailureCategory categoryOf(const std::string& reason) {
  return reason == "changed" || reason == "missing" ? FailureCategory::conflict : FailureCategory::input;
}

}  // namespace

CustomRoutingEditorException::CustomRoutingEditorException(const std::string& reason)
    : AppFailure(categoryOf(reason), reason) {}

}  // namespace tovik
