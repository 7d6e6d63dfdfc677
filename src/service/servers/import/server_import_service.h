#pragma once

// Brings servers and configurations in from text: subscription links become subscriptions, the
// rest a preview (server rows, raw configurations, custom routes with the routing-data files
// they need) that is stored in one step once the user accepts it.

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/db/config_writer.h"
#include "core/db/sql_executor.h"
#include "service/advanced/xray/geodata/geo_data_file_queue.h"
#include "service/servers/import/import_file_picker.h"
#include "service/servers/import/server_import_records.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/shared/in_flight_operations/in_flight_operations.h"

namespace tovik {

inline constexpr std::size_t kMaxImportBytes = 16 * 1024 * 1024;

class ServerImportService {
 public:
  // Each empty member takes the application's own.
  struct Dependencies {
    SqlExecutor* database = nullptr;
    SubscriptionService* subscriptions = nullptr;
    std::function<QCoro::Task<std::vector<CoreConfigCompanion>>(std::string)> parseShareText;
    std::function<QCoro::Task<std::string>(std::string)> testXray;
    std::function<QCoro::Task<std::shared_ptr<GeoDataImport>>(std::vector<GeoDataInput>)> prepareAssets;
    std::function<QCoro::Task<ConfigWriteResult>(SqlExecutor&, std::vector<CoreConfigCompanion>)> writeRows;
    std::function<void(std::vector<std::int64_t>)> schedulePings;
    // Runs a body while no routing-data file changes.
    std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()>)> withFiles;
    // The window's file picker; none: a pick answers "cancelled".
    std::shared_ptr<ImportFilePicker> filePicker;
  };

  ServerImportService();
  explicit ServerImportService(Dependencies dependencies);

  static ServerImportDetection detect(const QString& text);
  QCoro::Task<std::vector<ServerSubscriptionImport>> importSubscriptions(
      std::vector<VelmoraSubscriptionLink> links, SubscriptionService::ConfirmOrdinary confirm = {});
  QCoro::Task<ServerImportPreview> previewDetection(ServerImportDetection detection, bool manual = false);
  // A JSON outbounds document typed by the user.
  QCoro::Task<ServerImportPreview> preview(QString text);
  QCoro::Task<ServerImportResult> commit(ServerImportPreview preview);

  // The text of a file the user picks through the window's picker (a QR image gives its code's
  // text); none when cancelled.
  QCoro::Task<std::optional<QString>> pickTextFile(bool jsonOnly = false);
  // The picked file's text: "Cannot read selected file" without a path, "Invalid import size"
  // above 16 MiB, "No QR code recognized" for an image without a readable code.
  static QCoro::Task<QString> readPickedFile(QString path);
  // The clipboard's plain text, or none.
  static std::optional<QString> readClipboard();

  static QCoro::Task<void> pauseForDataClear();
  static void resumeAfterDataClear();

  // "Invalid import size" unless the text is not blank and at most 16 MiB as UTF-8.
  static void checkSize(const QString& text);
  static std::vector<ImportLine> inputLines(const QString& text);

 private:
  QCoro::Task<ServerImportPreview> manualPreview(std::string text);
  QCoro::Task<ServerImportPreview> configurationPreview(ConfigurationContent content);
  QCoro::Task<void> validateStaged(const ServerImportPreview& preview, FilesTurn turn);
  QCoro::Task<std::optional<ConfigWriteResult>> writeStep(SqlExecutor& db, const ServerImportPreview& preview);
  QCoro::Task<ServerImportResult> commitTracked(ServerImportPreview preview);
  QCoro::Task<SubscriptionInsertResult> importSubscription(VelmoraSubscriptionLink link,
                                                           SubscriptionService::ConfirmOrdinary confirm);
  QCoro::Task<std::vector<ServerSubscriptionImport>> importSubscriptionsTracked(
      std::vector<VelmoraSubscriptionLink> links, SubscriptionService::ConfirmOrdinary confirm);

  static InFlightOperations& imports();

  Dependencies deps_;
};

}  // namespace tovik
