#pragma once

// The state holder of the configuration editor page: loads a raw configuration or an advanced
// routing template, tracks the edits against the saved copy, saves through the document's
// service (which asks, through the page, whether to apply and reconnect), deletes templates and
// guards closing with unsaved changes. What the page shows or asks goes through `Ui`, so the
// logic runs the same without a window.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "l10n/app_localizations.h"
#include "pages/advanced/config_editor/json_configuration_editor_state.h"
#include "pages/shared/page_cubit.h"
#include "pages/shared/transfer/configuration_transfer_controller.h"
#include "pages/shared/widgets/json_editing_controller.h"
#include "service/connect/raw_editor/raw_editor_service.h"
#include "service/connect/routing/custom/editor/custom_routing_editor_service.h"
#include "service/shared/share/transfer/configuration_source.h"

namespace tovik {

// The page's side: each member has a harmless default for a page without a window.
struct JsonConfigurationEditorUi {
  std::function<bool()> mounted;                                    // default: true
  std::function<bool()> routeCurrent;                               // default: true
  std::function<QCoro::Task<bool>(QString name)> confirmReconnect;  // default: no
  // Title, message, confirm label of the destructive question; default: no.
  std::function<QCoro::Task<bool>(QString, QString, QString)> confirmDelete;
  std::function<QCoro::Task<bool>()> confirmDiscard;  // default: no
  std::function<void(QString)> toast;
  std::function<void(std::optional<std::int64_t>)> pop;
  std::function<bool(QUrl)> openUrl;  // false when nothing opened it
  std::function<QString()> languageCode;
};

struct JsonConfigurationEditorServices {
  RawEditorService* raw = nullptr;               // default: made on first use
  CustomRoutingEditorService* custom = nullptr;  // default: made on first use
  // What the services made on first use work with; default: the application's.
  SqlExecutor* database = nullptr;
  ConnectionCoordinator* coordinator = nullptr;
  // The application's import and export of configuration documents (required).
  ConfigurationTransferService* transfer = nullptr;
  // How many routing-data links sharing the text would carry; default: the transfer service's.
  std::function<QCoro::Task<std::size_t>(std::string text, std::vector<GeoDataInput> known)> sharingDataCount;
  // The transfer tools' side; defaults as the transfer controller's.
  ConfigurationTransferUi transferUi;
  // Domain and IP rule values for the editor's suggestions; default: every value of the installed
  // routing data, read with the database of the document's service.
  std::function<QCoro::Task<std::pair<QStringList, QStringList>>()> suggestions;
  // Where the default suggestions read the routing data; default: the "dat" folder of the VPN
  // data directory, read on the routing-data file queue.
  std::optional<QString> geodataDirectory;
  // The catalogue in force; default: the catalogue without a view context.
  std::function<const AppLocalizations&()> texts;
};

class JsonConfigurationEditorController : public PageCubit<JsonConfigurationEditorState> {
  Q_OBJECT

 public:
  using Ui = JsonConfigurationEditorUi;
  using Services = JsonConfigurationEditorServices;

  // The sharing count waits for the typing to pause this long: a count reads the whole text on
  // a worker, and a keystroke while the worker holds the text would have to copy it.
  static constexpr std::chrono::milliseconds kSharingCountDelay{300};

  JsonConfigurationEditorController(ConfigurationKind kind, std::optional<std::int64_t> id, Ui ui = {},
                                    Services services = {}, QObject* parent = nullptr);
  ~JsonConfigurationEditorController() override;

  ConfigurationKind kind() const { return kind_; }
  std::optional<std::int64_t> id() const { return id_; }
  JsonEditingController& nameField() { return *name_; }
  JsonEditingController& jsonField() { return *json_; }
  ConfigurationTransferController& transfers() { return *transfers_; }

  bool working() const { return state().busy || state().transferBusy; }
  bool canSave() const;
  bool canDelete() const;

  QCoro::Task<void> load();
  QCoro::Task<void> save();
  QCoro::Task<void> remove();
  QCoro::Task<void> closePage();
  // Whether the page may be left now; asks when there are unsaved changes.
  QCoro::Task<bool> confirmLeave();
  QCoro::Task<void> openDocumentation();

  // The document of a new advanced routing template.
  static Json builtInTemplate();
  // The documentation address for a language code.
  static QUrl documentationUrl(const QString& languageCode);

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  void nameChanged();
  void textChanged();
  void transferChanged();
  void applyImport(const ConfigurationImportDraft& draft);
  void update(const std::function<void(JsonConfigurationEditorState&)>& change);
  void updateSharingDataCount();
  QCoro::Task<void> countSharingData();
  QCoro::Task<void> loadSuggestions();
  QCoro::Task<std::optional<std::int64_t>> saveDocument(QString name, QString text);
  QString saveFailureMessage(const std::exception_ptr& error) const;
  void finishClose(std::optional<std::int64_t> result);
  QCoro::Task<void> closeTransfers();
  bool open() const { return isPageActive(); }
  bool mounted() const { return ui_.mounted(); }
  const AppLocalizations& texts() const { return services_.texts(); }
  RawEditorService& rawService();
  QCoro::Task<std::pair<QStringList, QStringList>> installedSuggestions();
  CustomRoutingEditorService& customService();

  ConfigurationKind kind_;
  std::optional<std::int64_t> id_;
  Ui ui_;
  Services services_;
  std::unique_ptr<RawEditorService> ownRaw_;
  std::unique_ptr<CustomRoutingEditorService> ownCustom_;
  std::shared_ptr<const AppLocalizations> ownTexts_;
  std::unique_ptr<JsonEditingController> name_;
  std::unique_ptr<JsonEditingController> json_;
  std::unique_ptr<ConfigurationTransferController> transfers_;
  std::optional<RawEditorDraft> rawDraft_;
  std::optional<CustomRoutingEditorDraft> customDraft_;
  bool saving_ = false;
  std::uint64_t sharingCountGeneration_ = 0;
  bool sharingCountRunning_ = false;
  QTimer sharingCountTimer_{this};
  std::uint64_t editGeneration_ = 0;
};

}  // namespace tovik
