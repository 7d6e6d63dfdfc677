#pragma once

// The edge of sharing in the process: incoming application links (through the link intake) and
// the text of a QR code in an image file the user picked.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace tovik {

class AppLinkIntake;

// A picked file larger than this is refused before it is decoded.
inline constexpr std::int64_t kMaxShareImageBytes = 16 * 1024 * 1024;
// Decoded images above this many bytes count as unreadable, so that a small file declaring a huge
// picture is never allocated (the image reader's allocation limit, in MiB).
inline constexpr int kMaxShareImageAllocationMiB = 256;

class ShareService {
 public:
  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static ShareService& instance();
  static void setInstance(ShareService* service);

  explicit ShareService(AppLinkIntake& intake) : intake_(intake) {}

  // The process's link intake: the launch link and every link delivered while it runs.
  void startAppLinks();
  QCoro::Task<void> captureInitialLink();
  QCoro::Task<void> init();
  void dispose();

  // The text of the QR code in the image, or none when the file is no readable image or holds no
  // readable code. A file above 16 MiB fails with the format error "Image is too large".
  static QCoro::Task<std::optional<std::string>> readImageFile(QString path);
  // The same, at once (the decoding runs on the calling thread).
  static std::optional<std::string> readImageFileNow(const QString& path);

 private:
  AppLinkIntake& intake_;
};

}  // namespace tovik
