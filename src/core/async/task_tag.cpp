/*
 * Keeps one current tag per thread in a thread-local slot that Scope and setCurrent replace, and
 * tests nesting by walking the parent links.
 */
#include "core/async/task_tag.h"

namespace tovik {

namespace {
TaskTag::Ptr& currentSlot() {
  thread_local TaskTag::Ptr tag;
  return tag;
}
}  // namespace

TaskTag::Ptr TaskTag::make(QString name, Ptr parent) {
  return std::make_shared<const TaskTag>(std::move(name), std::move(parent));
}

bool TaskTag::within(const TaskTag* other) const {
  if (other == nullptr) return false;
  for (const TaskTag* tag = this; tag != nullptr; tag = tag->parent_.get()) {
    if (tag == other) return true;
  }
  return false;
}

const TaskTag::Ptr& TaskTag::current() { return currentSlot(); }

void TaskTag::setCurrent(Ptr tag) { currentSlot() = std::move(tag); }

TaskTag::Scope::Scope(Ptr tag) : previous_(std::exchange(currentSlot(), std::move(tag))) {}

// Puts back the saved tag even over one set by setCurrent meanwhile, so scopes must end in reverse
// order on the thread that opened them.
TaskTag::Scope::~Scope() { currentSlot() = std::move(previous_); }

QString taskName(const TaskTag* tag) { return tag ? tag->name() : QStringLiteral("an untagged task"); }

}  // namespace tovik
