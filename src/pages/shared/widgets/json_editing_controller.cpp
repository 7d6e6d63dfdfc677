#include "pages/shared/widgets/json_editing_controller.h"

#include <algorithm>
#include <atomic>

namespace tovik {

namespace {

// Room kept past a new text, so that typing into it does not move it: an eighth of its size.
qsizetype roomFor(qsizetype size) { return size + size / 8 + 64; }

// The edits kept: enough for a reader that was a few keystrokes behind; one further behind
// compares the texts. Large insertions (a paste of a document) are not copied into the log.
constexpr std::size_t kKeptEdits = 256;
constexpr qsizetype kLargestLoggedInsertion = 64 * 1024;

// Revisions count across every holder, so that one names a text's state in the whole process.
quint64 nextRevision() {
  static std::atomic<quint64> last{0};
  return ++last;
}

}  // namespace

JsonEditingController::JsonEditingController(QString text, QObject* parent) : QObject(parent) {
  adopt(std::move(text));
  base_ = extent_ = text_.size();
}

qsizetype JsonEditingController::clamp(qsizetype offset) const {
  return std::clamp<qsizetype>(offset, 0, text_.size());
}

void JsonEditingController::adopt(QString text) {
  // The same text again is no change: those who read it keep what they made of it.
  if (text == text_ && revision_ > 0) return;
  // The text given is usually kept by its giver too (a loaded document): typing into a shared
  // text would copy it on the first keystroke, into memory never touched before. It is copied
  // once here instead, with room to grow.
  emit textAboutToChange();
  if (text.isDetached() && text.capacity() >= roomFor(text.size())) {
    text_ = std::move(text);
  } else {
    QString own;
    own.reserve(roomFor(text.size()));
    own.append(text);
    text_ = std::move(own);
  }
  revision_ = nextRevision();
  edits_.clear();
}

void JsonEditingController::setText(QString text) {
  adopt(std::move(text));
  // A whole new text (a loaded document, an import) is read from its first line.
  base_ = extent_ = 0;
  emit changed();
}

void JsonEditingController::update(QString text, qsizetype base, qsizetype extent) {
  adopt(std::move(text));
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
  editText(start, end - start, replacement);
  base_ = extent_ = start + replacement.size();
  emit changed();
}

void JsonEditingController::editText(qsizetype at, qsizetype removed, QStringView inserted) {
  at = clamp(at);
  removed = std::clamp<qsizetype>(removed, 0, text_.size() - at);
  if (removed == 0 && inserted.isEmpty()) return;
  emit textAboutToChange();
  text_.replace(at, removed, inserted.data(), inserted.size());
  const quint64 before = revision_;
  revision_ = nextRevision();
  if (inserted.size() > kLargestLoggedInsertion) {
    edits_.clear();
  } else {
    if (edits_.size() >= 2 * kKeptEdits) edits_.erase(edits_.begin(), edits_.begin() + kKeptEdits);
    edits_.push_back({before, revision_, at, removed, inserted.toString()});
  }
  base_ = clamp(base_);
  extent_ = clamp(extent_);
}

}  // namespace tovik
