#pragma once

// The import, export and share flow of an editor of a whole configuration. An import reads a
// transfer document of the editor's kind, keeps its routing-data sources pending (nothing is
// downloaded before the editor saves) and puts the configuration into the editor unsaved; an
// export writes the editor's configuration with its name and routing-data manifest to a file.

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "l10n/app_localizations.h"
#include "pages/shared/page_cubit.h"
#include "service/shared/share/transfer/configuration_transfer_service.h"

namespace tovik {

enum class ConfigurationTransferAction { clipboard, exportFile, file };

struct ConfigurationTransferState {
  bool busy = false;
  std::optional<ConfigurationTransferAction> action;
  std::optional<QString> notice;
  bool failed = false;
  std::vector<GeoDataInput> assets;

  bool operator==(const ConfigurationTransferState& other) const {
    return busy == other.busy && action == other.action && notice == other.notice && failed == other.failed &&
           assets.size() == other.assets.size();
  }
};

// The screen's side of the flow; each member defaults to nothing happening.
struct ConfigurationTransferUi {
  std::function<QCoro::Task<std::optional<QString>>()> readClipboard;
  // A picked JSON or text file's text; none when cancelled.
  std::function<QCoro::Task<std::optional<QString>>()> pickTextFile;
  // Title, content and confirm label of a question.
  std::function<QCoro::Task<bool>(QString, QString, QString)> confirm;
  // Offers the bytes under the suggested name; false when cancelled.
  std::function<QCoro::Task<bool>(QByteArray, QString)> saveFile;
  std::function<const AppLocalizations&()> texts;
};

class ConfigurationTransferController : public PageCubit<ConfigurationTransferState> {
  Q_OBJECT

 public:
  using ApplyDraft = std::function<void(const ConfigurationImportDraft&)>;

  // `service` is the application's; it outlives the holder and every task the holder started.
  ConfigurationTransferController(ConfigurationKind kind, ApplyDraft applyDraft, std::function<QString()> readName,
                                  std::function<QString()> readText, ConfigurationTransferService& service,
                                  ConfigurationTransferUi ui = {}, QObject* parent = nullptr);

  // Whether the editor holds content that an import would replace. By default, a text that is not
  // blank; an editor whose export text can be empty while it holds something (a route that does
  // not validate yet) says it itself.
  void setHasContent(std::function<bool()> hasContent) { hasContent_ = std::move(hasContent); }

  const std::shared_ptr<ConfigurationImportDraft>& importDraft() const { return importDraft_; }
  ConfigurationKind kind() const { return kind_; }
  // The editor's current JSON text.
  QString editorText() const { return readText_(); }

  QCoro::Task<void> import(bool fromClipboard);
  QCoro::Task<void> exportJson();
  // Title (the name as read) and text of what sharing hands on.
  QCoro::Task<std::pair<QString, QString>> prepareShareText();
  // The editor saved the pending import: forget it.
  QCoro::Task<void> completeImport();

  // The name with the characters a file name cannot hold replaced by "_", "xray" when blank,
  // then ".json".
  static QString exportFileName(const QString& name);

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  void update(const std::function<void(ConfigurationTransferState&)>& change);
  bool routingKind() const { return kind_ != ConfigurationKind::raw; }
  const AppLocalizations& texts() const { return ui_.texts(); }

  ConfigurationKind kind_;
  ApplyDraft applyDraft_;
  std::function<QString()> readName_;
  std::function<QString()> readText_;
  std::function<bool()> hasContent_;
  ConfigurationTransferUi ui_;
  ConfigurationTransferService& service_;
  std::shared_ptr<const AppLocalizations> ownTexts_;
  std::shared_ptr<ConfigurationImportDraft> importDraft_;
};

}  // namespace tovik
