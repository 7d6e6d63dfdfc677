#include "pages/shared/widgets/json_editing_controller.h"

#include <algorithm>

namespace tovik {

JsonEditingController::JsonEditingController(QString text, QObject* parent)
    : QObject(parent), text_(std::move(text)), base_(text_.size()), extent_(text_.size()) {}

qsizetype JsonEditingController::clamp(qsizetype offset) const {
  return std::clamp<qsizetype>(offset, 0, text_.size());
}

void JsonEditingController::setText(QString text) {
  text_ = std::move(text);
  // A whole new text (a loaded document, an import) is read from its first line.
  base_ = extent_ = 0;
  emit changed();
}

void JsonEditingController::update(QString text, qsizetype base, qsizetype extent) {
  text_ = std::move(text);
  base_ = clamp(base);
  extent_ = clamp(extent);
  emit changed();
}

void JsonEditingController::setSelection(qsizetype base, qsizetype extent) {
  base_ = clamp(base);
  extent_ = clamp(extent);
  emit changed();
}

void JsonEditingController::setComposing(bool composing) {
  composing_ = composing;
  emit changed();
}

void JsonEditingController::replace(qsizetype start, qsizetype end, const QString& replacement) {
  start = clamp(start);
  end = std::max(start, clamp(end));
  text_.replace(start, end - start, replacement);
  base_ = extent_ = start + replacement.size();
  emit changed();
}

}  // namespace tovik
