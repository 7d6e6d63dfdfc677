// Custom routing-data sources: import drafts, adding one source, and deleting one.

#include <QDir>
#include <QSet>

#include "core/db/geo_data_dao.h"
#include "core/errors/errors.h"
#include "core/errors/handled_failure_log.h"
#include "service/advanced/xray/geodata/geo_data_import_draft.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/advanced/xray/geodata/rules/flat_file_name.h"

namespace tovik {

// Looks for clashes in three places: among the inputs themselves, in the stored rows, and, if
// asked, in the flat folder. Names are compared in lower case, so "My.dat" clashes with "my.dat".
// The first clash throws.
QCoro::Task<void> GeoDataService::checkConflicts(SqlExecutor& executor, std::vector<GeoDataInput> inputs,
                                                 bool checkFiles) {
  QSet<QString> stems;
  QSet<QString> fileNames;
  for (const GeoDataInput& input : inputs) {
    const QString file = QString::fromStdString(GeoDataInput::canonicalFileName(input.file)).toLower();
    // Cuts the dot and a three-letter extension: "geosite.dat" has 11 characters and leaves the 7
    // of "geosite". Stored rows carry names without an extension, so they are compared with this
    // stem.
    const QString stem = file.left(file.size() - 4);
    if (stems.contains(stem)) throw FormatError(kDuplicateGeoDataFileName);
    stems.insert(stem);
    fileNames.insert(file);
    // Each source takes two file names, its data file and the JSON file beside it, so a foreign
    // file with either name is a clash.
    fileNames.insert(stem + QStringLiteral(".json"));
  }
  GeoDataDao dao(executor);
  for (const GeoDataData& row : co_await dao.allSources()) {
    if (stems.contains(row.name.toLower())) throw FormatError(kGeoDataFileNameExists);
  }
  if (!checkFiles) co_return;
  for (const QString& name : GeoDataFolder::flatNames(folder_.root())) {
    if (fileNames.contains(name.toLower())) throw FormatError(kGeoDataFileNameExists);
  }
}

// Checks, downloads and indexes the inputs into a stage of their own, then checks again before
// handing out the draft. Stored rows are not written here.
QCoro::Task<std::shared_ptr<GeoDataImport>> GeoDataService::prepareImports(std::vector<GeoDataInput> inputs,
                                                                           FilesTurn turn) {
  if (inputs.empty()) throw ArgumentError(std::string(kNoGeoDataDependencies), std::string("inputs"));
  for (const GeoDataInput& input : inputs) {
    // A name that cannot be made canonical and one that merely differs from its canonical form end
    // in the same error, because the caught exception leaves the flag false.
    bool canonical = false;
    try {
      canonical = GeoDataInput::canonicalFileName(input.file) == input.file;
    } catch (const FormatError&) {
    }
    if (!canonical) throw FormatError(kGeoDataFileNameNotCanonical);
    GeoDataInput::httpsUri(input.url);
  }
  // The check holds its own copy of the inputs and is used twice, before and after the downloads.
  // It creates the root folder first so that there is a folder to list.
  auto check = [this, inputs](const FilesTurn&) -> QCoro::Task<void> {
    folder_.ensureRoot();
    co_await checkConflicts(database(), inputs, true);
  };
  QCoro::Task<void> before = withFiles(check, turn);
  co_await std::move(before);

  // The stage is made only after the first check has passed, so a refused import leaves no stage
  // behind.
  auto draft = std::make_shared<GeoDataImportDraft>(*this, folder_.newStage(QStringLiteral("import-")), inputs);
  std::exception_ptr failure;
  try {
    for (const GeoDataInput& input : inputs) {
      const QString name = QString::fromStdString(input.name());
      co_await download(QString::fromStdString(input.url),
                        QDir(draft->stage()).filePath(QString::fromStdString(input.file)));
      // The index is built from the stage, so the download of the same input must have ended
      // before it.
      draft->indexes()[name] = co_await index(draft->stage(), name, input.type);
    }
    // The store may have changed during the downloads.
    QCoro::Task<void> after = withFiles(check, turn);
    co_await std::move(after);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The draft is given up before the error goes on, since the caller never receives a draft it
    // could clean up.
    draft->abandon();
    std::rethrow_exception(failure);
  }
  std::shared_ptr<GeoDataImport> result = draft;
  co_return result;
}

QCoro::Task<void> GeoDataService::add(GeoDataInput input) {
  // prepareImports refuses any name that is not already canonical, so the name is converted here;
  // spaces around the address are trimmed too.
  GeoDataInput normalised{GeoDataInput::canonicalFileName(input.file), input.type,
                          QString::fromStdString(input.url).trimmed().toStdString()};
  auto operation = [this, normalised]() -> QCoro::Task<void> {
    std::vector<GeoDataInput> inputs{normalised};
    std::shared_ptr<GeoDataImport> draft = co_await prepareImports(std::move(inputs));
    // The draft supplies the writer and this function supplies the transaction, so all rows it
    // writes are committed together or not at all.
    GeoDataImportCommit commit = [this](GeoDataRowWriter writer, const FilesTurn&) -> QCoro::Task<void> {
      auto rows = [writer](Transaction& tx) -> QCoro::Task<void> { co_await writer(tx); };
      QCoro::Task<void> transaction = database().transaction(std::move(rows));
      co_await std::move(transaction);
    };
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and disposal has to be awaited.
    std::exception_ptr failure;
    try {
      co_await draft->save(commit);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      try {
        co_await draft->dispose();
      } catch (...) {
        // A disposal failure is only logged here, so that the caller gets the error that made the
        // save fail. After a successful save it would reach the caller.
        logHandledFailure("Routing-data draft disposal");
      }
      std::rethrow_exception(failure);
    }
    co_await draft->dispose();
  };
  QCoro::Task<void> tracked = tracker_.track(std::move(operation));
  co_await std::move(tracked);
}

QCoro::Task<void> GeoDataService::deleteGeoDat(GeoDataData row, FilesTurn turn) {
  auto body = [this, row](const FilesTurn&) -> QCoro::Task<void> {
    // Ids of 0 and below are refused before any file is touched.
    if (row.id < 1) throw StateError(kDefaultCannotBeDeleted);
    checkFlatFileName(row.name);
    // An empty source means removal, so a row named "geosite" takes away geosite.dat and
    // geosite.json.
    const FlatFileSources removals{{row.name + QStringLiteral(".dat"), std::nullopt},
                                   {row.name + QStringLiteral(".json"), std::nullopt}};
    // The change cannot be copied and is passed on by reference, so it must stay alive in this
    // frame until the publication has been awaited.
    std::unique_ptr<FlatFileChange> change = folder_.applyFiles(removals);
    auto rows = [row](Transaction& tx) -> QCoro::Task<void> {
      GeoDataDao dao(tx);
      const std::optional<GeoDataData> current = co_await dao.searchRow(row.id);
      // The whole row is compared inside the transaction, so an edit made since the caller read it
      // stops the deletion even though the id still matches.
      if (!current || *current != row) throw StateError(kSourceChangedBeforeDeletion);
      if (co_await dao.deleteRow(row.id) != 1) throw StateError(kSourceUnavailable);
    };
    QCoro::Task<void> publication = commitPublication(*change, std::move(rows));
    co_await std::move(publication);
  };
  QCoro::Task<void> queued = withFiles(std::move(body), std::move(turn));
  co_await std::move(queued);
}

}  // namespace tovik
