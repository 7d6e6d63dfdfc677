#pragma once

// Where application links enter the process: the runner sets the link the process was started
// with, and hands in every link that arrives while it runs (a second start's link, passed on by
// the single-instance channel after it checked that the sender is the same user). Links that
// arrive while nothing listens yet are kept, at most eight, like the dispatcher's own queue.
// UI thread only.

#include <QString>
#include <deque>
#include <functional>
#include <optional>

namespace tovik {

class AppLinkSource {
 public:
  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static AppLinkSource& instance();
  static void setInstance(AppLinkSource* service);

  // The "tovik:" link of this process's command line, or nothing.
  void setLaunchLink(std::optional<QString> link) { launchLink_ = std::move(link); }
  const std::optional<QString>& launchLink() const { return launchLink_; }

  // A link that arrived while the process runs.
  void deliver(const QString& link);

  // The one listener (the link intake); links kept so far are passed to it at once. An empty
  // function stops listening.
  void listen(std::function<void(const QString&)> listener);

 private:
  std::optional<QString> launchLink_;
  std::function<void(const QString&)> listener_;
  std::deque<QString> kept_;
};

}  // namespace tovik
