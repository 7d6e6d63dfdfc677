// Restore of custom routing-data sources from a backup's list: identical installed sources keep
// their files, every other source becomes pending, and the files of sources not kept wait in a
// journalled "restore-" stage until the rows are committed.

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "core/db/geo_data_dao.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/tools/json.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/advanced/xray/geodata/rules/flat_file_name.h"

namespace tovik {

namespace {

// Saves the id and name of each row whose files are about to move, as one JSON array. It throws if
// any step fails, so restoreNow reaches its renames only with a complete journal behind it.
void writeJournal(const QString& file, const std::vector<GeoDataData>& rows) {
  Json journal = Json::array();
  for (const GeoDataData& row : rows) {
    Json entry = Json::object();
    entry["id"] = row.id;
    entry["name"] = row.name.toStdString();
    journal.push_back(std::move(entry));
  }
  const std::string text = writeJsonCompact(journal);
  QFile out(file);
  // The chain stops at the first failure, and comparing the written count with the text size turns
  // a short write into an error as well.
  bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                 out.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                 out.flush();
#ifdef Q_OS_UNIX
  // The journal must be on disk before the first file moves.
  written = written && ::fsync(out.handle()) == 0;
#endif
  if (!written)
    throw FileSystemError("Cannot write routing data restore journal", file.toStdString(),
                          out.errorString().toStdString());
}

}  // namespace

// Sorts each input by the row of the same name. No such row leaves it pending, a differing row is
// reported as a conflict, and an identical row counts as ready only if it is installed and its
// published files can be read.
QCoro::Task<GeoDataRestorePlan> GeoDataService::computePreview(std::vector<GeoDataInput> inputs) {
  std::vector<GeoDataData> custom;
  {
    GeoDataDao dao(database());
    custom = co_await dao.allRows();
  }
  GeoDataRestorePlan plan;
  plan.inputs = inputs;
  for (const GeoDataInput& input : inputs) {
    const QString name = QString::fromStdString(input.name());
    const GeoDataData* match = nullptr;
    for (const GeoDataData& row : custom) {
      // Ignoring case here while comparing exactly below makes a row "Ads" and an input "ads" a
      // conflict instead of two unrelated sources.
      if (row.name.toLower() == name.toLower()) {
        match = &row;
        break;
      }
    }
    if (!match) continue;
    if (match->name != name || match->type != QString::fromLatin1(geoDataTypeCode(input.type)) ||
        match->url != QString::fromStdString(input.url)) {
      plan.conflicts.push_back(*match);
      continue;
    }
    if (!match->installed) continue;
    // A file or format error means the published data cannot be kept, so the source falls back to
    // pending. Other exceptions leave the preview.
    try {
      readPublished(*match);
      plan.ready[name] = *match;
    } catch (const FileSystemError&) {
    } catch (const FormatError&) {
    }
  }
  // Conflicting inputs count as pending too: with three inputs, one ready, one in conflict and one
  // without a row, the result is 3 - 1 = 2.
  plan.pendingCount = static_cast<std::int64_t>(inputs.size()) - static_cast<std::int64_t>(plan.ready.size());
  co_return plan;
}

QCoro::Task<GeoDataRestorePlan> GeoDataService::previewRestore(std::vector<GeoDataInput> inputs, FilesTurn turn) {
  auto body = [this, inputs](const FilesTurn&) -> QCoro::Task<GeoDataRestorePlan> {
    co_return co_await computePreview(inputs);
  };
  QCoro::Task<GeoDataRestorePlan> queued = withFiles(std::move(body), std::move(turn));
  GeoDataRestorePlan plan = co_await std::move(queued);
  co_return plan;
}

QCoro::Task<void> GeoDataService::restoreSources(GeoDataRestorePlan plan, GeoDataRestoreCommit commit, FilesTurn turn) {
  // The body passes on the turn it receives from the queue, so that the commit callback can do
  // further folder work within this turn instead of waiting behind it.
  auto body = [this, plan, commit](const FilesTurn& own) -> QCoro::Task<void> {
    co_await restoreNow(plan, commit, own);
  };
  QCoro::Task<void> queued = withFiles(std::move(body), std::move(turn));
  co_await std::move(queued);
}

QCoro::Task<void> GeoDataService::restoreNow(GeoDataRestorePlan plan, GeoDataRestoreCommit commit, FilesTurn turn) {
  // Rows may have changed since the plan was shown, so it is computed again inside the turn. A
  // conflict the caller has not seen, or whose row now differs, aborts before anything moves; one
  // that has vanished is accepted. From here on the fresh plan decides, not the passed one.
  const GeoDataRestorePlan fresh = co_await computePreview(plan.inputs);
  for (const GeoDataData& conflict : fresh.conflicts) {
    if (std::find(plan.conflicts.begin(), plan.conflicts.end(), conflict) == plan.conflicts.end()) {
      throw AppFailure(FailureCategory::conflict, "changed");
    }
  }
  std::vector<GeoDataData> custom;
  {
    GeoDataDao dao(database());
    custom = co_await dao.allRows();
  }
  // Collects the installed rows that are not kept. With a, b and c installed and inputs for an
  // unchanged a and a b with a new address, b and c move while a stays.
  std::vector<GeoDataData> moving;
  for (const GeoDataData& row : custom) {
    if (!row.installed) continue;
    const auto kept = fresh.ready.find(row.name);
    if (kept == fresh.ready.end() || kept->second.id != row.id) moving.push_back(row);
  }

  // C++ allows no co_await inside a catch handler, so the exception is stored and the recovery
  // runs after the try block.
  std::optional<QString> stage;
  std::exception_ptr failure;
  try {
    if (!moving.empty()) {
      stage = folder_.newStage(QStringLiteral("restore-"));
      writeJournal(QDir(*stage).filePath(QStringLiteral("restore.json")), moving);
      for (const GeoDataData& row : moving) {
        checkFlatFileName(row.name);
        for (const QString& file : {row.name + QStringLiteral(".dat"), row.name + QStringLiteral(".json")}) {
          const QString path = folder_.rootFile(file);
          const QFileInfo info(path);
          // exists() follows links and is false for a dangling one, so the link test is needed to
          // bring such an entry to the refusal below. A file that is simply absent is skipped.
          if (!info.exists() && !info.isSymLink()) continue;
          if (info.isSymLink() || !info.isFile()) {
            throw FileSystemError(kRoutingDataMustBeRegularFile, path.toStdString());
          }
          folder_.operations().rename(path, QDir(*stage).filePath(file));
        }
      }
    }
    // Replaces all custom rows by the inputs. Kept sources are inserted anew as well, carrying
    // over their timestamp and counts; the others start uninstalled with the epoch as time and
    // zero counts. The plan is captured by value because the callback decides when the writer
    // runs.
    GeoDataRowWriter writer = [fresh](Transaction& tx) -> QCoro::Task<void> {
      GeoDataDao dao(tx);
      co_await dao.clearCustom();
      for (const GeoDataInput& input : fresh.inputs) {
        const QString name = QString::fromStdString(input.name());
        const auto ready = fresh.ready.find(name);
        const bool kept = ready != fresh.ready.end();
        GeoDataCompanion row = GeoDataCompanion::insert(
            name, QString::fromLatin1(geoDataTypeCode(input.type)), QString::fromStdString(input.url),
            kept ? ready->second.timestamp : QDateTime::fromSecsSinceEpoch(0), kept ? ready->second.categoryCount : 0,
            kept ? ready->second.ruleCount : 0);
        row.installed = kept;
        co_await dao.insertRow(std::move(row));
      }
    };
    auto rows = [commit, writer, turn](Transaction& tx) -> QCoro::Task<void> { co_await commit(tx, writer, turn); };
    QCoro::Task<void> transaction = database().transaction(std::move(rows));
    co_await std::move(transaction);
  } catch (...) {
    failure = std::current_exception();
  }
  // Without a stage no file has moved and there is nothing to put back. A failing recovery is only
  // logged, so the caller still gets the error that stopped the restore.
  if (failure) {
    if (stage) {
      // The rows were not replaced, so the journal's rows still exist: their files go back.
      try {
        co_await recoverRestoreJournal(*stage, false);
      } catch (...) {
        qWarning().noquote() << "Putting back restored routing data failed; the stage stays for the next start:"
                             << *stage;
      }
    }
    std::rethrow_exception(failure);
  }
  // A stage left behind is removed by the next start-up recovery: its journal's ids are gone.
  if (stage) dropStage(*stage);
}

}  // namespace tovik
