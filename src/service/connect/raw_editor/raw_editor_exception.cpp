#include "service/connect/raw_editor/raw_editor_exception.h"

namespace tovik {

namespace {

FailureCategory categoryOf(const std::string& reason) {
  return reason == "name" || reason == "limit" ? FailureCategory::input : FailureCategory::conflict;
}

}  // namespace

RawEditorException::RawEditorException(std::string reason) : AppFailure(categoryOf(reason), reason) {}

}  // namespace tovik
