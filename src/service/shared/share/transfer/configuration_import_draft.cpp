/*
 * Holds a read document until it is saved, and puts its routing-data sources behind a
 * GeoDataImport that calls the prepare function at the first save. The draft and whoever takes the
 * import from it share one object, so a stage made through either is reused by the other, and a
 * dispose through either ends both. With an empty manifest there is no import object, and a save
 * just runs the writer.
 */
#include "service/shared/share/transfer/configuration_import_draft.h"

#include <QUrl>
#include <string>
#include <unordered_set>

#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/geo_data_import_draft.h"

namespace tovik {

namespace {

// Stages the sources at the first save; a failed save keeps the stage for another try.
class DeferredGeoDataImport final : public GeoDataImport {
 public:
  DeferredGeoDataImport(std::vector<GeoDataInput> inputs, PrepareGeoDataImports prepare)
      : inputs_(std::move(inputs)), prepare_(std::move(prepare)) {}

  QCoro::Task<void> save(GeoDataImportCommit commit) override {
    if (disposed_) throw StateError(kDraftUnavailable);
    if (!staged_) {
      std::shared_ptr<GeoDataImport> staged = co_await prepare_(inputs_);
      // dispose can run while prepare_ is suspended. It then finds staged_ empty, so the fresh
      // stage has to be dropped here or it would be left behind.
      if (disposed_) {
        co_await staged->dispose();
        throw StateError(kDraftUnavailable);
      }
      staged_ = std::move(staged);
    }
    // The local copy keeps the stage alive while its save is suspended, as dispose may move
    // staged_ out meanwhile.
    std::shared_ptr<GeoDataImport> staged = staged_;
    co_await staged->save(std::move(commit));
  }

  QCoro::Task<void> dispose() override {
    // Set before the first suspension, so that a save still waiting in prepare_ sees it on
    // resuming.
    disposed_ = true;
    std::shared_ptr<GeoDataImport> staged = std::move(staged_);
    if (staged) co_await staged->dispose();
  }

 private:
  std::vector<GeoDataInput> inputs_;
  PrepareGeoDataImports prepare_;
  std::shared_ptr<GeoDataImport> staged_;
  bool disposed_ = false;
};

}  // namespace

ConfigurationImportDraft::ConfigurationImportDraft(ConfigurationContent content, PrepareGeoDataImports prepareImports)
    : content_(std::move(content)) {
  if (!content_.inputs.empty()) {
    import_ = std::make_shared<DeferredGeoDataImport>(content_.inputs, std::move(prepareImports));
  }
}

std::vector<std::string> ConfigurationImportDraft::hosts() const {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const GeoDataInput& input : content_.inputs) {
    // URLs on hosts a, b, a give a, b.
    std::string host = QUrl(QString::fromStdString(input.url)).host().toStdString();
    if (seen.insert(host).second) out.push_back(std::move(host));
  }
  return out;
}

QCoro::Task<void> ConfigurationImportDraft::save(std::function<QCoro::Task<void>(GeoDataRowWriter commit)> writer) {
  if (!import_) {
    GeoDataRowWriter nothing = [](Transaction&) -> QCoro::Task<void> { co_return; };
    co_await writer(std::move(nothing));
    co_return;
  }
  GeoDataImportCommit commit = [writer](GeoDataRowWriter rows, const FilesTurn&) -> QCoro::Task<void> {
    co_await writer(std::move(rows));
  };
  std::shared_ptr<GeoDataImport> import = import_;
  co_await import->save(std::move(commit));
}

QCoro::Task<void> ConfigurationImportDraft::dispose() {
  std::shared_ptr<GeoDataImport> import = import_;
  if (import) co_await import->dispose();
}

}  // namespace tovik
