#pragma once

// Opens an address with the system's default handler (browser, mail program). Tests put their
// own opener in place of the system's.

#include <QCoroTask>
#include <QUrl>
#include <functional>

namespace tovik {

class UrlOpener {
 public:
  // Answers whether the platform reports the address as opened; may throw.
  using Open = std::function<QCoro::Task<bool>(QUrl url)>;

  static UrlOpener& instance();

  // None puts the system's handler back.
  void setOpen(Open open) { open_ = std::move(open); }
  QCoro::Task<bool> open(QUrl url);

 private:
  Open open_;
};

}  // namespace tovik
