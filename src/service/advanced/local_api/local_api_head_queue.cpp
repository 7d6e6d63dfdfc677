#include "service/advanced/local_api/local_api_head_queue.h"

#include <algorithm>

namespace tovik {

void LocalApiHeadQueue::admit(QTcpSocket* socket) {
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [](const auto& waiting) { return !waiting; }),
                 waiting_.end());
  waiting_.emplace_back(socket);
  while (waiting_.size() > std::max<std::size_t>(bound_, 1)) {
    // Taken out before the abort: aborting reports the connection gone, which releases it.
    const QPointer<QTcpSocket> oldest = waiting_.front();
    waiting_.pop_front();
    if (oldest) oldest->abort();
  }
}

void LocalApiHeadQueue::release(QTcpSocket* socket) {
  const auto found = std::find(waiting_.begin(), waiting_.end(), socket);
  if (found != waiting_.end()) waiting_.erase(found);
}

}  // namespace tovik
