/*
 * Keeps the pointer behind the process-wide accessor, forwards link calls to the intake, and reads
 * a QR code from an image file. Reading limits first the file size, then the decoded size, before
 * the plugin sees the picture.
 */
#include "service/shared/share/share_service/share_service.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "core/errors/errors.h"
#include "core/plugins/plugin_loader.h"
#include "core/plugins/interfaces/qr_code_reader_plugin.h"
#include "service/shared/share/app_links/app_link_intake.h"

namespace tovik {

namespace {
ShareService* installedShareService = nullptr;  // owned by the composition root
}  // namespace

ShareService& ShareService::instance() {
  if (installedShareService == nullptr) throw StateError("The share service is not set up");
  return *installedShareService;
}

// Takes no ownership; passing null makes instance() throw again.
void ShareService::setInstance(ShareService* service) { installedShareService = service; }

void ShareService::startAppLinks() { intake_.startAppLinks(); }

QCoro::Task<void> ShareService::captureInitialLink() { co_await intake_.captureInitialLink(); }

QCoro::Task<void> ShareService::init() { co_await intake_.init(); }

void ShareService::dispose() { intake_.dispose(); }

std::optional<std::string> ShareService::readImageFileNow(const QString& path) {
  const QFileInfo info(path);
  if (info.exists() && info.size() > kMaxShareImageBytes) throw FormatError("Image is too large");
  QImageReader reader(path);
  // Has to precede read(). At four bytes a pixel, 8000 x 8000 needs about 244 MiB and passes,
  // while 10000 x 10000 needs about 381 MiB and yields no result.
  reader.setAllocationLimit(kMaxShareImageAllocationMiB);
  QImage image;
  if (!reader.read(&image)) return std::nullopt;
  return loadPluginInterface<QrCodeReaderPlugin>(kQrCodeReaderPlugin).readQrCode(image);
}

QCoro::Task<std::optional<std::string>> ShareService::readImageFile(QString path) { co_return readImageFileNow(path); }

}  // namespace tovik
