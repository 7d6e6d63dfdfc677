#pragma once

// Icons of installed applications for the per-application VPN list, fetched once per package
// and cached (also a missing icon). On the desktop the native side answers no icon.

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

class AppIconService {
 public:
  using Fetch = std::function<QCoro::Task<std::optional<QByteArray>>(QString packageName)>;

  // fetch: the icon bytes of a package (default: the native side's).
  explicit AppIconService(Fetch fetch = {});

  // The cached image; none when not cached or cached as missing.
  std::optional<QImage> resolved(const QString& packageName) const;
  // One fetch per package, shared by concurrent callers; failures give none and cache nothing.
  QCoro::Task<std::optional<QImage>> load(QString packageName);
  // Forgets every image; fetches still running end with none and cache nothing.
  QCoro::Task<void> clear();

 private:
  struct Request;

  QCoro::Task<void> fetchInto(QString packageName, std::shared_ptr<Request> request);

  Fetch fetch_;
  QHash<QString, std::optional<QImage>> cache_;
  QHash<QString, std::shared_ptr<Request>> pending_;
  int generation_ = 0;
};

}  // namespace tovik
