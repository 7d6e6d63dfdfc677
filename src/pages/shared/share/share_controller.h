#pragma once

// The state holder of the share page: makes the text to share for one stored server or one
// subscription, makes its QR image on demand (only the latest request's image is shown), and
// saves the image as a PNG file.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/db/sql_executor.h"
#include "core/tools/json.h"
#include "l10n/app_localizations.h"
#include "pages/shared/page_cubit.h"
#include "pages/shared/share/share_page_params.h"

namespace tovik {

struct SharePageState {
  bool loading = true;
  bool savingQr = false;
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
    // Offers the bytes under the suggested name; false when the user cancelled.
    std::function<QCoro::Task<bool>(QByteArray, QString)> saveFile;
    std::function<void(const QString&)> toast;
    std::shared_ptr<const AppLocalizations> texts;  // default: the catalogue without a view context
  };

  // Starts making the text at once.
  ShareController(SqlExecutor& database, SharePageParams params, Dependencies dependencies = {},
                  QObject* parent = nullptr);

  void toggleQr();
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
  void update(const std::function<void(SharePageState&)>& change);

  SqlExecutor& db_;
  SharePageParams params_;
  Dependencies deps_;
  std::uint64_t qrGeneration_ = 0;
};

}  // namespace tovik
