#pragma once

// The one queue on which every change and every read of the routing-data folder runs, one body
// at a time in arrival order. A body receives its turn; a call made with that turn while the
// body runs (by the body or by anything it started) runs at once instead of waiting behind
// itself. A failing body frees the queue for the next one.

#include <QCoroTask>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/async/task_value.h"
#include "service/shared/command_serial_executor/command_serial_executor.h"

namespace tovik {

// Proof of holding the queue: pass it on to nested calls. A default turn holds nothing.
class FilesTurn {
 public:
  FilesTurn() = default;
  bool holdsNothing() const { return !marker_; }

 private:
  friend class GeoDataFileQueue;
  explicit FilesTurn(std::shared_ptr<const int> marker) : marker_(std::move(marker)) {}
  std::shared_ptr<const int> marker_;
};

template <typename Body>
struct FilesBodyValue {
  using type = typename TaskValue<std::remove_cvref_t<std::invoke_result_t<Body&, const FilesTurn&>>>::type;
};

class GeoDataFileQueue {
 public:
  // Runs body (a callable taking const FilesTurn& and returning QCoro::Task<T>) on the queue,
  // or at once when `turn` is the turn of the body running now.
  template <typename Body>
  QCoro::Task<typename FilesBodyValue<Body>::type> run(Body body, FilesTurn turn = {}) {
    using T = typename FilesBodyValue<Body>::type;
    if (current_ && turn.marker_ == current_) return invoke<T>(std::move(body), std::move(turn));
    return queued<T>(this, std::move(body));
  }

  bool busy() const { return static_cast<bool>(current_); }

 private:
  struct ClearOnExit {
    GeoDataFileQueue* queue;
    std::shared_ptr<const int> marker;
    ~ClearOnExit() {
      if (queue->current_ == marker) queue->current_.reset();
    }
  };

  template <typename T, typename Body>
  static QCoro::Task<T> invoke(Body body, FilesTurn turn) {
    if constexpr (std::is_void_v<T>) {
      co_await body(turn);
    } else {
      co_return co_await body(turn);
    }
  }

  template <typename T, typename Body>
  static QCoro::Task<T> queued(GeoDataFileQueue* queue, Body body) {
    auto step = [queue, body = std::move(body)]() mutable -> QCoro::Task<T> {
      auto marker = std::make_shared<const int>(0);
      queue->current_ = marker;
      const ClearOnExit clear{queue, marker};
      const FilesTurn turn(marker);
      if constexpr (std::is_void_v<T>) {
        co_await body(turn);
      } else {
        co_return co_await body(turn);
      }
    };
    // Named first: g++ 12 mishandles temporaries inside a co_await expression.
    QCoro::Task<T> task = queue->executor_.run(std::move(step));
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      co_return co_await std::move(task);
    }
  }

  CommandSerialExecutor executor_{QStringLiteral("the routing-data file queue")};
  std::shared_ptr<const int> current_;
};

}  // namespace tovik
