#pragma once

// The connections of one listener that have not yet sent a complete request head, oldest
// first. Their number is bounded: a connection admitted past the bound closes the oldest one,
// so clients that open connections and send nothing (or one byte now and then) cannot hold
// descriptors that the rest of the program needs.

#include <QPointer>
#include <QTcpSocket>
#include <cstddef>
#include <deque>

namespace tovik {

class LocalApiHeadQueue {
 public:
  explicit LocalApiHeadQueue(std::size_t bound) : bound_(bound) {}

  // Registers a connection whose head has not arrived; aborts the oldest while over the bound.
  void admit(QTcpSocket* socket);
  // The connection's head arrived, or the connection is gone.
  void release(QTcpSocket* socket);

  std::size_t size() const { return waiting_.size(); }

 private:
  std::size_t bound_;
  std::deque<QPointer<QTcpSocket>> waiting_;
};

}  // namespace tovik
