#pragma once

// The one kind of import draft: files downloaded into an "import-" stage, copied into the
// routing-data folder when saved (the stage keeps them until the rows are confirmed), and
// taken back when the caller's rows were not committed.

#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "core/model/xray_geo_list.h"
#include "service/advanced/xray/geodata/flat_file_change.h"
#include "service/advanced/xray/geodata/geo_data_import.h"
#include "service/advanced/xray/geodata/rules/geo_data_input.h"

namespace tovik {

class GeoDataService;

inline constexpr const char* kDraftUnavailable = "Routing data draft is unavailable";
inline constexpr const char* kDraftNotPublished = "Routing data draft is not published";
inline constexpr const char* kDraftNotCommitted = "Routing data draft was not committed";
inline constexpr const char* kMetadataNotCommitted = "Routing data metadata was not committed";
inline constexpr const char* kCommittedCannotRollBack = "Committed routing data cannot be rolled back";
inline constexpr const char* kMetadataIncomplete = "Routing data metadata is incomplete";

class GeoDataImportDraft final : public GeoDataImport, public std::enable_shared_from_this<GeoDataImportDraft> {
 public:
  // Registers the stage as active until the draft completes or is dropped.
  GeoDataImportDraft(GeoDataService& service, QString stage, std::vector<GeoDataInput> inputs);

  const QString& stage() const { return stage_; }
  std::map<QString, XrayGeoList>& indexes() { return indexes_; }
  // Leaves the active set and deletes the stage (a draft that failed to prepare).
  void abandon();

  QCoro::Task<void> save(GeoDataImportCommit commit) override;
  QCoro::Task<void> dispose() override;

 private:
  QCoro::Task<void> saveOnQueue(GeoDataImportCommit commit, FilesTurn turn);
  QCoro::Task<void> publish();
  QCoro::Task<void> writeMetadata(Transaction& transaction);
  QCoro::Task<void> confirmMetadata();
  QCoro::Task<void> rollback();
  void complete();
  QCoro::Task<void> disposeOnQueue();
  QCoro::Task<QSet<QString>> publishedNames();
  void leaveActiveSet();

  GeoDataService& service_;
  QString stage_;
  std::vector<GeoDataInput> inputs_;
  std::map<QString, XrayGeoList> indexes_;
  std::unique_ptr<FlatFileChange> change_;
  bool completed_ = false;
  bool disposed_ = false;
};

}  // namespace tovik
