/*
 * Moves links through two chains that share queue_. The receive chain parses a text and queues an
 * entry; the dispatch chain empties the queue into the attached handlers. Both a newly queued link
 * and newly attached handlers start a dispatch run, so it does not matter which comes first.
 */
#include "service/shared/share/app_links/tovik_link_dispatcher.h"

#include <exception>

#include "core/errors/errors.h"
#include "core/errors/handled_failure_log.h"
#include "service/shared/share/app_links/tovik_link_parser.h"

namespace tovik {

TovikLinkDispatcher::TovikLinkDispatcher(Dependencies dependencies) : deps_(std::move(dependencies)) {}

QCoro::Task<bool> TovikLinkDispatcher::allowed() {
  try {
    const bool allowed = co_await deps_.readAllowLinkControl();
    co_return allowed;
  } catch (...) {
    logHandledFailure("Link control preference read");
  }
  co_return false;
}

QCoro::Task<void> TovikLinkDispatcher::receive(QString text) {
  if (waiting() >= kMaxWaiting) co_return;
  ++receiving_;
  bool queued = false;
  std::exception_ptr failure;
  try {
    auto step = [this, text]() { return receiveStep(text); };
    queued = co_await receiveChain_.run(step);
  } catch (...) {
    // The failure is kept until receiving_ is lowered again; otherwise each failed link would take
    // one of the eight places for good.
    failure = std::current_exception();
  }
  --receiving_;
  if (failure) std::rethrow_exception(failure);
  if (!queued) co_return;
  auto run = [this]() { return dispatchRun(); };
  co_await dispatchChain_.run(run);
}

QCoro::Task<bool> TovikLinkDispatcher::receiveStep(QString text) {
  if (queue_.size() >= kMaxWaiting) co_return false;
  std::optional<TovikLink> link;
  try {
    link = TovikLinkParser::parse(text);
  } catch (const FormatError&) {
    // An invalid link takes a place in the queue as well, so its notice appears in arrival order
    // and after the window has come up.
    queue_.push_back(Entry{false, std::nullopt});
    co_return true;
  }
  if (!link || link->kind == TovikLinkKind::widget) co_return false;
  bool permitted = false;
  if (isControlLink(link->kind)) {
    // The answer at arrival is stored in the entry and dispatchEntry asks once more, so a control
    // link needs a yes both times.
    permitted = co_await allowed();
    // The window does not exist yet: the start-up must not connect by itself against the link.
    if (permitted && !handlers_) deps_.suppressConnectOnAppLaunch();
  }
  queue_.push_back(Entry{permitted, std::move(link)});
  co_return true;
}

QCoro::Task<void> TovikLinkDispatcher::attach(TovikLinkHandlers handlers) {
  handlers_ = std::make_shared<TovikLinkHandlers>(std::move(handlers));
  auto run = [this]() { return dispatchRun(); };
  co_await dispatchChain_.run(run);
}

QCoro::Task<void> TovikLinkDispatcher::received() {
  auto nothing = []() -> QCoro::Task<bool> { co_return false; };
  // An empty step at the end of the chain: when it has run, the steps queued before it have ended.
  co_await receiveChain_.run(nothing);
}

QCoro::Task<void> TovikLinkDispatcher::dispatchRun() {
  while (handlers_ && !queue_.empty()) {
    // This own reference keeps the handler functions alive if detach() drops handlers_ during an
    // await.
    const std::shared_ptr<TovikLinkHandlers> remembered = handlers_;
    const Entry entry = queue_.front();
    queue_.pop_front();
    bool putBack = false;
    try {
      co_await dispatchEntry(entry, remembered, putBack);
    } catch (...) {
      // The entry is not retried; the shell shows a short message.
      if (handlers_ == remembered) remembered->onNotice(TovikLinkNotice::invalid);
    }
    if (putBack) {
      // Back to the front, so arrival order holds. The run ends here; handlers attached in the
      // meantime have put a run of their own on the chain.
      queue_.push_front(entry);
      co_return;
    }
  }
}

QCoro::Task<void> TovikLinkDispatcher::dispatchEntry(const Entry& entry,
                                                     const std::shared_ptr<TovikLinkHandlers>& handlers,
                                                     bool& putBack) {
  co_await deps_.showMainWindow();
  if (handlers_ != handlers) {
    // Detached or replaced while the window came up: the entry waits for the next handlers.
    putBack = true;
    co_return;
  }
  if (!entry.link) {
    handlers->onNotice(TovikLinkNotice::invalid);
    co_return;
  }
  const TovikLink& link = *entry.link;
  if (isControlLink(link.kind)) {
    if (entry.allowed && co_await allowed()) {
      co_await handlers->onControl(link.kind);
    } else {
      handlers->onNotice(TovikLinkNotice::controlDisabled);
    }
    co_return;
  }
  // A link of kind open has no payload: showing the window was all it asked for.
  if (link.payload) co_await handlers->onPayload(*link.payload);
}

}  // namespace tovik
