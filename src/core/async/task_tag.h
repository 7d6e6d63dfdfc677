#pragma once

// Who is running: a named piece of asynchronous work, possibly started inside another one (a
// statement issued by a transaction body runs inside that transaction). The tag of the code
// running now on this thread is TaskTag::current(). An awaitable that suspends a coroutine and
// resumes it later captures the current tag when it suspends and resumes the coroutine inside
// a TaskTag::Scope of that tag, so the tag follows the task across its waits. Code resumed by
// an awaitable that does not do this runs untagged, which only weakens the self-wait check of
// AsyncMutex (such a wait is caught by the test wait limit instead).
//
// Tags are shared: a tag stays valid as long as something that may run under it holds it.

#include <QString>
#include <memory>

namespace tovik {

class TaskTag {
 public:
  using Ptr = std::shared_ptr<const TaskTag>;

  // A new tag named `name`, running inside `parent` (by default the current tag).
  static Ptr make(QString name, Ptr parent = current());

  const QString& name() const { return name_; }
  const Ptr& parent() const { return parent_; }

  // Whether this tag is `other` or runs inside it, at any depth.
  bool within(const TaskTag* other) const;

  // The tag of the code running now on this thread; null when none was set.
  static const Ptr& current();
  // Replaces the current tag; an enclosing Scope restores its own when it ends.
  static void setCurrent(Ptr tag);

  // Makes a tag current for its lifetime, then restores the one before.
  class Scope {
   public:
    explicit Scope(Ptr tag);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Ptr previous_;
  };

  TaskTag(QString name, Ptr parent) : name_(std::move(name)), parent_(std::move(parent)) {}

 private:
  QString name_;
  Ptr parent_;
};

// The name of a tag for messages; "an untagged task" for none.
QString taskName(const TaskTag* tag);

// Calls start() as the task `tag` and returns what it returns (a task, started at once): what
// it runs before its first wait, and everything after waits that carry tags, runs under `tag`.
// When the caller has awaited that task it goes back to its own tag with
// TaskTag::setCurrent(caller), since the task may have ended under `tag`.
template <typename Start>
decltype(auto) startAs(const TaskTag::Ptr& tag, Start&& start) {
  TaskTag::Scope scope(tag);
  return start();
}

}  // namespace tovik
