/*
 * Publishes a draft's files and the caller's database rows together, although the two share no
 * transaction. save() takes a turn on the file queue, copies the staged files into the folder,
 * lets the caller commit the rows and reads them back; after a failure the files are withdrawn,
 * provided none of the draft's names has a published row. A held change_ means published but
 * undecided, and dispose() settles that state by what the database says.
 */
#include "service/advanced/xray/geodata/geo_data_import_draft.h"

#include <QDir>
#include <exception>

#include "core/db/geo_data_dao.h"
#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/geo_data_service.h"

namespace tovik {

GeoDataImportDraft::GeoDataImportDraft(GeoDataService& service, QString stage, std::vector<GeoDataInput> inputs)
    : service_(service), stage_(std::move(stage)), inputs_(std::move(inputs)) {
  // The cleaned path is the form recoverImportDrafts looks up; while it is registered, recovery
  // leaves the stage alone.
  service_.activeImportStages().insert(QDir::cleanPath(stage_));
}

void GeoDataImportDraft::leaveActiveSet() { service_.activeImportStages().remove(QDir::cleanPath(stage_)); }

void GeoDataImportDraft::abandon() {
  disposed_ = true;
  service_.dropStage(stage_);
  leaveActiveSet();
}

QCoro::Task<void> GeoDataImportDraft::save(GeoDataImportCommit commit) {
  // Keeps the draft alive while the body waits in the queue, even if its holder lets go.
  auto self = shared_from_this();
  auto body = [self, commit](const FilesTurn& turn) -> QCoro::Task<void> { co_await self->saveOnQueue(commit, turn); };
  QCoro::Task<void> queued = service_.withFiles(std::move(body));
  co_await std::move(queued);
}

QCoro::Task<void> GeoDataImportDraft::saveOnQueue(GeoDataImportCommit commit, FilesTurn turn) {
  // Stays outside the try: if this throws, there is no new change for rollback() to take back.
  co_await publish();
  std::exception_ptr failure;
  try {
    auto self = shared_from_this();
    GeoDataRowWriter writer = [self](Transaction& transaction) -> QCoro::Task<void> {
      co_await self->writeMetadata(transaction);
    };
    co_await commit(writer, turn);
    co_await confirmMetadata();
  } catch (...) {
    // A catch block cannot contain co_await, so the failure is stored and handled below.
    failure = std::current_exception();
  }
  if (failure) {
    // A failure to take the files back replaces the caller's failure: it says more.
    co_await rollback();
    std::rethrow_exception(failure);
  }
  complete();
}

QCoro::Task<void> GeoDataImportDraft::publish() {
  if (disposed_ || completed_) throw StateError(kDraftUnavailable);
  // The files are in the folder already.
  if (change_) co_return;
  co_await service_.checkConflicts(service_.database(), inputs_, true);
  change_ = service_.folder().applyFiles(GeoDataFolder::stageFiles(stage_), true);
}

QCoro::Task<void> GeoDataImportDraft::writeMetadata(Transaction& transaction) {
  if (disposed_ || completed_ || !change_) throw StateError(kDraftNotPublished);
  auto self = shared_from_this();
  auto rows = [self](Transaction& inner) -> QCoro::Task<void> {
    // Repeated inside the transaction, because the caller may have written rows since publish()
    // checked.
    co_await self->service_.checkConflicts(inner, self->inputs_, false);
    const QDateTime now = QDateTime::currentDateTime();
    GeoDataDao dao(inner);
    for (const GeoDataInput& input : self->inputs_) {
      const QString name = QString::fromStdString(input.name());
      GeoDataFolder::regularFile(self->service_.folder().rootFile(name + QStringLiteral(".dat")));
      GeoDataFolder::regularFile(self->service_.folder().rootFile(name + QStringLiteral(".json")), kIndexFileLimit);
      // at() throws for a name that was never indexed, which makes the save fail.
      const XrayGeoList& record = self->indexes_.at(name);
      co_await dao.insertRow(GeoDataCompanion::insert(name, QString::fromLatin1(geoDataTypeCode(input.type)),
                                                      QString::fromStdString(input.url), now,
                                                      record.categoryCount.value_or(0), record.ruleCount.value_or(0)));
    }
  };
  QCoro::Task<void> nested = transaction.transaction(std::move(rows));
  co_await std::move(nested);
}

QCoro::Task<QSet<QString>> GeoDataImportDraft::publishedNames() {
  GeoDataDao dao(service_.database());
  QSet<QString> names;
  for (const GeoDataData& row : co_await dao.publishedRows()) names.insert(row.name.toLower());
  co_return names;
}

QCoro::Task<void> GeoDataImportDraft::confirmMetadata() {
  if (completed_) co_return;
  if (disposed_ || !change_) throw StateError(kDraftNotCommitted);
  // Read through the database, not the caller's transaction, so a commit callback that returns
  // without committing is noticed.
  const QSet<QString> names = co_await publishedNames();
  for (const GeoDataInput& input : inputs_) {
    if (!names.contains(QString::fromStdString(input.name()).toLower())) throw StateError(kMetadataNotCommitted);
  }
}

QCoro::Task<void> GeoDataImportDraft::rollback() {
  if (disposed_ || completed_ || !change_) co_return;
  const QSet<QString> names = co_await publishedNames();
  for (const GeoDataInput& input : inputs_) {
    // One published row is enough to refuse: withdrawing the files would leave that row without
    // its data.
    if (names.contains(QString::fromStdString(input.name()).toLower())) throw StateError(kCommittedCannotRollBack);
  }
  // The copies leave the folder; the stage keeps its files for another save.
  change_->rollback(true);
  change_.reset();
}

void GeoDataImportDraft::complete() {
  if (completed_) return;
  std::unique_ptr<FlatFileChange> change = std::move(change_);
  // Set before the change is finished: the rows are confirmed by now, so a failure below must not
  // let dispose() take the files back.
  completed_ = true;
  leaveActiveSet();
  if (change) change->complete();
}

QCoro::Task<void> GeoDataImportDraft::dispose() {
  auto self = shared_from_this();
  auto body = [self](const FilesTurn&) -> QCoro::Task<void> { co_await self->disposeOnQueue(); };
  QCoro::Task<void> queued = service_.withFiles(std::move(body));
  co_await std::move(queued);
}

QCoro::Task<void> GeoDataImportDraft::disposeOnQueue() {
  if (disposed_) co_return;
  disposed_ = true;
  if (completed_) co_return;
  // Nothing was published, so only the stage has to go.
  if (!change_) {
    service_.dropStage(stage_);
    leaveActiveSet();
    co_return;
  }
  const QSet<QString> names = co_await publishedNames();
  std::size_t published = 0;
  for (const GeoDataInput& input : inputs_) {
    if (names.contains(QString::fromStdString(input.name()).toLower())) ++published;
  }
  std::unique_ptr<FlatFileChange> change = std::move(change_);
  leaveActiveSet();
  // With three inputs, three rows keep the files, no row takes them back, and one or two keep the
  // files but report the incomplete state.
  if (published == inputs_.size()) {
    change->complete();  // the rows exist, so the files stay
  } else if (published == 0) {
    change->rollback();
  } else {
    change->complete();
    throw StateError(kMetadataIncomplete);
  }
}

}  // namespace tovik
