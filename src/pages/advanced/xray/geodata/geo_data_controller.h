#pragma once

// The holder of the routing-data list page and, as a second instance, of the add page: the
// published and pending sources from the store's streams, per-row update and delete with their
// busy sets and messages, "Update all", and the add form. The store does all file work; the
// holder only starts it and reports its outcome.

#include <QSet>
#include <QString>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/geo_data_type.h"
#include "pages/shared/page_cubit.h"
#include "service/advanced/xray/geodata/geo_data_source.h"

namespace tovik {

class GeoDataService;
class GeoDataPublishedStream;
class GeoDataPendingStream;

// The row key of the two default files, which update together.
inline constexpr std::int64_t kDefaultGeoDataKey = -1;

struct GeoDataPageState {
  std::vector<GeoDataFile> files;          // published, in the store's order
  std::vector<GeoDataData> pending;        // known sources not downloaded yet
  std::map<std::int64_t, QString> errors;  // message of the last failed operation per row key
  std::optional<QString> formError;
  GeoDataType type = GeoDataType::ip;
  bool loading = true;
  bool failed = false;
  std::exception_ptr failure;
  bool formBusy = false;
  bool updatingAll = false;
  QSet<std::int64_t> updating;
  QSet<std::int64_t> deleting;
  bool adding = false;
  // The 4-second message bar: its text, and a serial that changes with every new message.
  std::optional<QString> message;
  int messageSerial = 0;
  // The texts the two form fields are set to; changed only when the form clears them.
  int fieldSerial = 0;

  bool canUpdateAll() const { return !updatingAll && updating.isEmpty() && deleting.isEmpty(); }
  bool fileBusy(std::int64_t key) const { return updatingAll || updating.contains(key) || deleting.contains(key); }
  // The two default files (ids -1 and -2) and the rest.
  std::vector<GeoDataFile> defaults() const;
  std::vector<GeoDataFile> custom() const;

  bool operator==(const GeoDataPageState& other) const;
};

class GeoDataController : public PageCubit<GeoDataPageState> {
  Q_OBJECT

 public:
  GeoDataController(GeoDataService& service, PageUi& ui);
  ~GeoDataController() override;

  // Installs what is missing, then follows the published and pending sources. Also Retry.
  QCoro::Task<void> initialize();
  // The defaults (no row, or an id below 0) or one custom source.
  QCoro::Task<void> updateSource(std::optional<GeoDataData> row);
  // Asks, then deletes one custom source.
  QCoro::Task<void> deleteSource(GeoDataData row);
  QCoro::Task<void> updateAll();

  // The add form.
  void toggleAdd();
  void changeType(std::optional<GeoDataType> type);
  void setName(const QString& text) { name_ = text; }
  void setUrl(const QString& text) { url_ = text; }
  const QString& name() const { return name_; }
  const QString& url() const { return url_; }
  QCoro::Task<void> add();

  // Opens one file's page; opens the add page and, once a source was added there, says so.
  QCoro::Task<void> openFile(std::int64_t id);
  QCoro::Task<void> openAdd();

  // Shows `text` in the page's message bar for four seconds.
  void showMessage(const QString& text);

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  void loadFailed(std::exception_ptr error);
  void dropStreams();
  void clearFields();
  QString failureText(const std::exception_ptr& error) const;

  GeoDataService& service_;
  std::unique_ptr<GeoDataPublishedStream> published_;
  std::unique_ptr<GeoDataPendingStream> pendingStream_;
  QString name_;
  QString url_;
};

}  // namespace tovik
