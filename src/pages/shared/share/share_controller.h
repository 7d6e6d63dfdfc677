#pragma once

// The state holder of the share page: makes the text to share for one stored server or one
// subscription, makes its QR image on demand (only the latest request's image is shown), and
// saves the image as a PNG file through the window port.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "core/db/sql_executor.h"
#include "core/tools/json.h"
#include "pages/shared/page_cubit.h"
#include "pages/shared/share/share_page_params.h"

namespace tovik {

// The key of the running image save.
inline const QString kSaveQrKey = QStringLiteral("save-qr");

struct SharePageState {
  PendingKeys pending;  // kSaveQrKey while the image is being saved
  bool loading = true;
  QString name;
  QString link;
  QString linkError;
  bool supportsOriginal = true;
  bool qrExpanded = false;
  std::optional<QByteArray> qrCode;
  QString qrError;

  bool operator==(const SharePageState&) const = default;
};

class ShareController : public PageCubit<SharePageState> {
  Q_OBJECT

 public:
  // Each member defaults to the application's real one.
  struct Dependencies {
    std::function<QCoro::Task<QByteArray>(QString)> encodeQr;
    // An outbound to its share text (a link, or JSON for WireGuard).
    std::function<QCoro::Task<std::string>(Json)> encodeOutbound;
  };

  // Starts making the text at once.
  ShareController(SqlExecutor& database, SharePageParams params, PageUi& ui, Dependencies dependencies = {},
                  QObject* parent = nullptr);

  bool savingQr() const { return isPending(kSaveQrKey); }

  void toggleQr();
  // Offers the image to save; says how it went in a toast (a cancel says nothing).
  QCoro::Task<void> saveQr();

  // The file name offered for the image: the name with the characters that cannot be part of a
  // file name replaced by "_", then ".png".
  static QString qrFileName(const QString& name);

 private:
  QCoro::Task<void> initialize();
  QCoro::Task<void> querySubscription();
  QCoro::Task<void> queryConfig();
  void finishLinkError(std::exception_ptr error);
  QCoro::Task<void> generateQr();

  SqlExecutor& db_;
  SharePageParams params_;
  Dependencies deps_;
  std::uint64_t qrGeneration_ = 0;
};

}  // namespace tovik
