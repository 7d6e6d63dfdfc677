/*
 * Runs the editor of one JSON configuration, stored as an advanced custom route or, for other
 * kinds, through the raw editor service. The two text controllers hold the live name and text; the
 * state holds what was last saved and what follows from comparing the two. Loading, saving and
 * deleting are coroutines that may outlast the controller, so after a wait they test a QPointer
 * before touching members. editGeneration_ reveals an edit made during a save, and
 * sharingCountGeneration_ a count that has gone stale. An import staged in the transfer controller
 * is completed after a successful save, and that controller is closed with the page or at the end
 * of a save still running.
 */
#include "pages/advanced/config_editor/json_configuration_editor_controller.h"

#include <QPointer>
#include <algorithm>
#include <exception>

#include "core/async/launch.h"
#include "core/async/run_in_pool.h"
#include "core/errors/errors.h"
#include "service/connect/raw_editor/raw_editor_exception.h"
#include "service/connect/routing/custom/editor/routing_geodata_index.h"
#include "service/connect/routing/custom/custom_routing_editor_exception.h"
#include "service/settings/app_localizations_no_context.h"
#include "service/shared/failure/app_failure_message.h"
#include "service/shared/share/transfer/configuration_transfer_service.h"

namespace tovik {

namespace {

// documentationUrl appends directly to this, so the closing slash has to stay.
const char kDocumentationSite[] = "https://tovik.app/";

std::string utf8(const QString& text) { return text.toStdString(); }
QString qt(const std::string& text) { return QString::fromStdString(text); }

// (trimmed() would copy a document that ends in a line break: megabytes per question.)
bool isBlank(const QString& text) {
  // Stops at the first character that is not a space; an empty text counts as blank.
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// A copy of its own, sharing nothing with the text it was made from: a text that the field is
// still to change in place.
QString ownCopy(const QString& text) { return QString(text.constData(), text.size()); }

// What the state knows of the field's current text.
void describeText(JsonConfigurationEditorState& s, const JsonEditingController& field) {
  s.textRevision = field.revision();
  s.textBlank = isBlank(field.text());
  // Compares with savedText, so a caller that changes savedText must do so before calling this.
  s.textUnsaved = field.text() != s.savedText;
}

}  // namespace

JsonConfigurationEditorController::JsonConfigurationEditorController(ConfigurationKind kind,
                                                                     std::optional<std::int64_t> id, Ui ui,
                                                                     Services services, QObject* parent)
    : PageCubit(JsonConfigurationEditorState{}, parent),
      kind_(kind),
      id_(id),
      ui_(std::move(ui)),
      services_(std::move(services)),
      name_(std::make_unique<JsonEditingController>()),
      json_(std::make_unique<JsonEditingController>()) {
  // Unset callbacks get defaults, so the rest of the class calls them without testing. The
  // questions default to no: without confirmDiscard, an editor with unsaved changes is not left.
  if (!ui_.mounted) ui_.mounted = [] { return true; };
  if (!ui_.routeCurrent) ui_.routeCurrent = [] { return true; };
  if (!ui_.confirmReconnect) ui_.confirmReconnect = [](QString) -> QCoro::Task<bool> { co_return false; };
  if (!ui_.confirmDelete) ui_.confirmDelete = [](QString, QString, QString) -> QCoro::Task<bool> { co_return false; };
  if (!ui_.confirmDiscard) ui_.confirmDiscard = []() -> QCoro::Task<bool> { co_return false; };
  if (!ui_.toast) ui_.toast = [](QString) {};
  if (!ui_.pop) ui_.pop = [](std::optional<std::int64_t>) {};
  if (!ui_.openUrl) ui_.openUrl = [](QUrl) { return false; };
  if (!ui_.languageCode) ui_.languageCode = [] { return QStringLiteral("en"); };
  if (!services_.texts) {
    ownTexts_ = appLocalizationsNoContext();
    services_.texts = [texts = ownTexts_]() -> const AppLocalizations& { return *texts; };
  }
  // Checked before the first use: the default count below and the transfer controller both rely on
  // this service.
  if (!services_.transfer) throw ArgumentError("The configuration editor needs the transfer service");
  if (!services_.sharingDataCount) {
    ConfigurationTransferService* transfer = services_.transfer;
    services_.sharingDataCount = [transfer](std::string text, std::vector<GeoDataInput> known) {
      return transfer->sharingDataCount(std::move(text), std::move(known));
    };
  }
  // Taken after services_.texts has its fallback, so the transfer controller has texts in either
  // case.
  ConfigurationTransferUi transferUi = services_.transferUi;
  if (!transferUi.texts) transferUi.texts = services_.texts;
  // The callbacks may capture `this` plainly, since the controller owns transfers_. They read the
  // fields themselves rather than the state, and so give the current name and text.
  transfers_ = std::make_unique<ConfigurationTransferController>(
      kind_, [this](const ConfigurationImportDraft& draft) { applyImport(draft); }, [this] { return name_->text(); },
      [this] { return json_->text(); }, *services_.transfer, std::move(transferUi));
  connect(transfers_.get(), &PageCubitBase::stateChanged, this, &JsonConfigurationEditorController::transferChanged);
  connect(name_.get(), &JsonEditingController::changed, this, &JsonConfigurationEditorController::nameChanged);
  connect(json_.get(), &JsonEditingController::changed, this, &JsonConfigurationEditorController::textChanged);
  sharingCountTimer_.setSingleShot(true);
  sharingCountTimer_.setInterval(kSharingCountDelay);
  connect(&sharingCountTimer_, &QTimer::timeout, this, [this] { countSharingData(); });
}

JsonConfigurationEditorController::~JsonConfigurationEditorController() {
  // The members are destroyed after this body. Cutting the connections first keeps a late signal
  // from one of them from running a slot on a controller that is already being torn down.
  name_->disconnect(this);
  json_->disconnect(this);
  transfers_->disconnect(this);
}

void JsonConfigurationEditorController::transferChanged() {
  if (!open()) return;
  const bool busy = transfers_->state().busy;
  update([&](auto& s) { s.transferBusy = busy; });
  // The transfer controller's assets are an input of the count, so a change there makes the old
  // number stale even if the text is the same.
  updateSharingDataCount();
}

void JsonConfigurationEditorController::applyImport(const ConfigurationImportDraft& draft) {
  json_->setText(qt(draft.content().text));
  // An import fills in a blank name but does not replace one already typed.
  if (name_->text().trimmed().isEmpty() && !draft.name().empty()) name_->setText(qt(draft.name()));
  update([](auto& s) {
    s.error.reset();
    s.diagnostic.reset();
  });
}

// Prefers the service handed in; otherwise makes one on first use and keeps it, so loading and
// saving go through the same instance and the reference stays valid as long as the controller.
RawEditorService& JsonConfigurationEditorController::rawService() {
  if (services_.raw) return *services_.raw;
  if (!ownRaw_) {
    RawEditorService::Dependencies dependencies;
    dependencies.database = services_.database;
    dependencies.coordinator = services_.coordinator;
    ownRaw_ = std::make_unique<RawEditorService>(std::move(dependencies));
  }
  return *ownRaw_;
}

CustomRoutingEditorService& JsonConfigurationEditorController::customService() {
  if (services_.custom) return *services_.custom;
  if (!ownCustom_) {
    // Database and coordinator are passed on as a pair; if either is unset, the service is built
    // with its default constructor.
    ownCustom_ = services_.database && services_.coordinator
                     ? std::make_unique<CustomRoutingEditorService>(*services_.database, *services_.coordinator)
                     : std::make_unique<CustomRoutingEditorService>();
  }
  return *ownCustom_;
}

// Changes a copy and publishes it in one step, so listeners do not see half a change. `change`
// must not call update itself: the outer copy was taken earlier and would overwrite the inner
// result.
void JsonConfigurationEditorController::update(const std::function<void(JsonConfigurationEditorState&)>& change) {
  JsonConfigurationEditorState next = state();
  change(next);
  emitState(std::move(next));
}

bool JsonConfigurationEditorController::canSave() const {
  const auto& s = state();
  // A load that is unfinished or failed leaves `loaded` false, which keeps an empty editor from
  // being saved over an existing entry. An open leave question blocks saving too.
  return !working() && !s.confirmingClose && !s.closeAllowed && s.loaded && !s.textBlank && !s.name.trimmed().isEmpty();
}

bool JsonConfigurationEditorController::canDelete() const {
  const auto& s = state();
  // A new route has no row until a save has stored it and save() has read the draft back, so there
  // is nothing to delete before that.
  return kind_ == ConfigurationKind::customAdvanced && customDraft_ && customDraft_->row && !s.busy &&
         !s.transferBusy && !s.confirmingClose && !s.closeAllowed;
}

Json JsonConfigurationEditorController::builtInTemplate() {
  Json outbounds = Json::array();
  outbounds.push_back(Json::object());
  // The tags hold the template together: dnsOut dials through dns-forward, and that loopback
  // outbound sends the traffic back into routing under the inbound tag the "Forward DNS" rule
  // matches. Renaming a tag in one place breaks the chain.
  outbounds.push_back({{"tag", "dnsOut"},
                       {"protocol", "dns"},
                       {"settings",
                        {{"rewriteNetwork", "tcp"},
                         {"rules", Json::array({{{"action", "hijack"}, {"qType", "1,28"}}, {{"action", "direct"}}})}}},
                       {"streamSettings", {{"sockopt", {{"dialerProxy", "dns-forward"}}}}}});
  outbounds.push_back(
      {{"tag", "dns-forward"}, {"protocol", "loopback"}, {"settings", {{"inboundTag", "dns-forward"}}}});
  Json inbound = {
      {"tag", "tunIn"},
      {"sniffing", {{"enabled", true}, {"routeOnly", true}, {"destOverride", Json::array({"http", "tls", "quic"})}}}};
  Json rules = Json::array();
  rules.push_back({{"ruleTag", "Forward DNS"}, {"inboundTag", Json::array({"dns-forward"})}, {"balancerTag", "proxy"}});
  // dns-proxy is the tag of the DNS server set below, so that server's own queries match this
  // rule.
  rules.push_back({{"ruleTag", "Proxy DNS"}, {"inboundTag", Json::array({"dns-proxy"})}, {"balancerTag", "proxy"}});
  // Plain DNS from the tunnel, port 53, goes to the dns outbound; DNS over TLS on port 853 is left
  // as it is and sent to the balancer.
  rules.push_back(
      {{"ruleTag", "Tunnel DNS"}, {"inboundTag", Json::array({"tunIn"})}, {"port", 53}, {"outboundTag", "dnsOut"}});
  rules.push_back(
      {{"ruleTag", "DNS over TLS"}, {"inboundTag", Json::array({"tunIn"})}, {"port", 853}, {"balancerTag", "proxy"}});
  Json document = Json::object();
  document["outbounds"] = std::move(outbounds);
  document["inbounds"] = Json::array({std::move(inbound)});
  document["dns"] = {{"servers", Json::array({{{"tag", "dns-proxy"}, {"address", "tcp://8.8.8.8"}}})}};
  document["routing"] = {{"domainStrategy", "IPIfNonMatch"}, {"rules", std::move(rules)}};
  return document;
}

QUrl JsonConfigurationEditorController::documentationUrl(const QString& languageCode) {
  // The comparison is exact: "ru" gives the prefix "ru/", while "en" or "zh-CN" gives none and
  // leads to the site's unprefixed pages.
  const QString prefix = languageCode == QLatin1String("zh") || languageCode == QLatin1String("ru")
                             ? languageCode + QLatin1Char('/')
                             : QString();
  return QUrl(QLatin1String(kDocumentationSite) + prefix + QStringLiteral("docs/configuration/advanced-routing/"));
}

QCoro::Task<void> JsonConfigurationEditorController::load() {
  QPointer<JsonConfigurationEditorController> self(this);
  // Both are kept from before the first wait to detect typing during the load. If the user enters
  // "abc" meanwhile, the field differs from its copy and keeps "abc", while savedText takes the
  // stored text, so the editor shows unsaved changes.
  const QString nameBefore = name_->text();
  const QString textBefore = json_->text();
  bool stopped = false;
  try {
    QString loadedName;
    QString loadedText;
    if (kind_ == ConfigurationKind::customAdvanced) {
      CustomRoutingEditorDraft draft;
      if (!id_) {
        // A new route starts from the built-in template without asking the service, and passes
        // through the same conversion that saveDocument uses.
        RoutingDocumentResult document = ConfigurationTransferService::routingDocumentFromJson(
            builtInTemplate(), ConfigurationKind::customAdvanced, std::nullopt, true);
        draft.configuration = document.configuration;
      } else {
        draft = co_await customService().load(id_);
      }
      if (!self || !open()) {
        stopped = true;
        co_return;
      }
      // Thrown before customDraft_ is set, so a first load that meets an ordinary route ends with
      // an error and `loaded` false, and this editor cannot save over it.
      if (!draft.configuration || !draft.configuration->advanced()) throw FormatError("Use the normal routing editor");
      loadedName = qt(draft.configuration->name());
      loadedText = qt(draft.configuration->encode());
      customDraft_ = std::move(draft);
    } else {
      RawEditorDraft draft = co_await rawService().load(id_);
      if (!self || !open()) {
        stopped = true;
        co_return;
      }
      loadedName = qt(draft.name);
      loadedText = qt(draft.text);
      rawDraft_ = std::move(draft);
    }
    // The saved values are published before the fields are filled, so a change signal from the
    // fields compares with the new savedText and not the old one.
    update([&](auto& s) {
      s.savedName = loadedName;
      s.savedText = loadedText;
      describeText(s, *json_);
    });
    // Edits made while loading are never overwritten.
    if (name_->text() == nameBefore) name_->setText(loadedName);
    if (json_->text() == textBefore) json_->setText(loadedText);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (self && open() && mounted()) {
      const QString message = appFailureMessage(texts(), error);
      update([&](auto& s) { s.error = message; });
    }
  }
  if (!self || !open()) co_return;
  update([&](auto& s) {
    // Reached after a failed load as well: busy ends either way, but `loaded` needs a draft.
    s.loaded = rawDraft_.has_value() || customDraft_.has_value();
    s.busy = false;
    s.name = name_->text();
    describeText(s, *json_);
  });
  // Comes after busy has been lowered, so the text can be edited while the suggestions are still
  // being read.
  if (!stopped) co_await loadSuggestions();
}

QCoro::Task<std::pair<QStringList, QStringList>> JsonConfigurationEditorController::installedSuggestions() {
  SqlExecutor& database =
      kind_ == ConfigurationKind::customAdvanced ? customService().database() : rawService().database();
  const RoutingGeodataIndex index = co_await RoutingGeodataIndex::load(database, services_.geodataDirectory);
  auto values = [&index](bool domain) {
    QStringList out;
    for (const std::string& value : index.suggestions(std::string(), domain)) out << qt(value);
    return out;
  };
  // The order counts: loadSuggestions takes the first list as domains and the second as IP
  // addresses.
  std::pair<QStringList, QStringList> suggestions{values(true), values(false)};
  co_return suggestions;
}

QCoro::Task<void> JsonConfigurationEditorController::loadSuggestions() {
  QPointer<JsonConfigurationEditorController> self(this);
  try {
    std::pair<QStringList, QStringList> suggestions;
    if (services_.suggestions) {
      suggestions = co_await services_.suggestions();
    } else {
      suggestions = co_await installedSuggestions();
    }
    if (!self || !open()) co_return;
    update([&](auto& s) {
      s.domainSuggestions = suggestions.first;
      s.ipSuggestions = suggestions.second;
    });
  } catch (...) {
    // Suggestions are a help only: the editor works without them.
    logUnexpectedFailure(QStringLiteral("Loading the editor's suggestions"));
  }
}

void JsonConfigurationEditorController::nameChanged() {
  // A signal that leaves the name as published is not an edit. Counting it would raise
  // editGeneration_ and make a running save believe its name was out of date.
  if (!open() || name_->text() == state().name) return;
  ++editGeneration_;
  update([&](auto& s) {
    s.name = name_->text();
    s.error.reset();
    s.diagnostic.reset();
  });
}

void JsonConfigurationEditorController::textChanged() {
  // A caret move leaves the revision as it was.
  if (!open() || json_->revision() == state().textRevision) return;
  ++editGeneration_;
  update([&](auto& s) {
    describeText(s, *json_);
    // The message and diagnostic belong to the text before this edit, so they go with it.
    s.error.reset();
    s.diagnostic.reset();
  });
  updateSharingDataCount();
}

void JsonConfigurationEditorController::updateSharingDataCount() {
  // The raised number marks a count already running as stale, the reset hides the old figure, and
  // starting the timer again puts off the next count until changes have paused for the set delay.
  ++sharingCountGeneration_;
  update([](auto& s) { s.sharingDataCount.reset(); });
  sharingCountTimer_.start();
}

QCoro::Task<void> JsonConfigurationEditorController::countSharingData() {
  QPointer<JsonConfigurationEditorController> self(this);
  // Counting reads the whole text, off the UI thread; one count runs at a time. A change while it
  // runs is counted when it ends, from the newest text, so fast typing does not queue a read of
  // the whole document per keystroke.
  if (!open() || sharingCountRunning_) co_return;
  sharingCountRunning_ = true;
  std::uint64_t generation = 0;
  do {
    // Read before the text is copied. If it is 5 here and an edit makes it 6 during the count, the
    // result is dropped and the loop runs again with 6; the timer firing meanwhile changes
    // nothing, as the running flag turns it away.
    generation = sharingCountGeneration_;
    std::optional<qint64> count;
    try {
      // A copy of its own: sharing the field's text with the worker would make the next
      // keystroke copy all of it.
      std::string text = co_await runInPool(this, [text = ownCopy(json_->text())] { return utf8(text); });
      if (self && open()) {
        count = static_cast<qint64>(co_await services_.sharingDataCount(std::move(text), transfers_->state().assets));
      }
    } catch (...) {
      // Text that is not a configuration has nothing to share: the count stays unknown.
      count.reset();
    }
    // With the controller gone there is no flag left to lower. A closed but living one leaves
    // through the break below and does lower it.
    if (!self) co_return;
    if (!open()) break;
    if (sharingCountGeneration_ == generation) update([&](auto& s) { s.sharingDataCount = count; });
  } while (sharingCountGeneration_ != generation);
  sharingCountRunning_ = false;
}

QCoro::Task<std::optional<std::int64_t>> JsonConfigurationEditorController::saveDocument(QString name, QString text) {
  QPointer<JsonConfigurationEditorController> self(this);
  // The question may be asked after the controller is gone, so the callback holds its own copy of
  // the page's callbacks and a QPointer, and then answers no.
  auto ui = ui_;
  const QString trimmed = name.trimmed();
  std::function<QCoro::Task<bool>()> confirmReconnect = [self, ui, trimmed]() -> QCoro::Task<bool> {
    if (!self || !ui.mounted()) co_return false;
    co_return co_await ui.confirmReconnect(trimmed);
  };
  if (kind_ == ConfigurationKind::customAdvanced) {
    const ConfigurationSource source = ConfigurationSource::parse(utf8(text));
    // Looks at the key itself, so even an empty geodata object is refused. The check after the
    // conversion covers assets the converter reports.
    if (source.parsed.is_object() && source.parsed.contains("geodata")) {
      throw FormatError("Use Import to install geodata.assets before saving");
    }
    RoutingDocumentResult document = ConfigurationTransferService::routingDocumentFromJson(
        source.parsed, ConfigurationKind::customAdvanced, utf8(name), true);
    if (!document.assets.empty()) throw FormatError("Use Import to install geodata.assets before saving");
    CustomRoutingEditorDraft draft;
    // The loaded draft supplies just the row, which says what stored entry is meant; name and
    // content come from the arguments.
    if (customDraft_) draft.row = customDraft_->row;
    draft.configuration = document.configuration;
    co_return co_await customService().save(std::move(draft), std::move(confirmReconnect), transfers_->importDraft());
  }
  RawEditorDraft draft;
  if (rawDraft_) draft.row = rawDraft_->row;
  draft.name = utf8(name);
  draft.text = utf8(text);
  // Stays empty when no import is staged. Otherwise the callback shares ownership of the import,
  // which keeps it alive through the service's waits even if the transfer controller drops its
  // draft.
  std::function<QCoro::Task<void>(GeoDataImportCommit)> imported;
  if (const auto& pending = transfers_->importDraft()) {
    if (std::shared_ptr<GeoDataImport> import = pending->import()) {
      imported = [import](GeoDataImportCommit step) -> QCoro::Task<void> { co_await import->save(std::move(step)); };
    }
  }
  co_return co_await rawService().save(std::move(draft), std::move(confirmReconnect), std::move(imported));
}

// Rethrows the stored error to sort it by type. Reasons known here get their own text; an unlisted
// reason falls out of its catch block and reaches the general message at the end.
QString JsonConfigurationEditorController::saveFailureMessage(const std::exception_ptr& error) const {
  const AppLocalizations& t = texts();
  try {
    std::rethrow_exception(error);
  } catch (const RawEditorException& e) {
    if (e.reason() == "limit") return t.prototypeRawJsonLimit();
    if (e.reason() == "name") return t.validationNameRequired();
  } catch (const CustomRoutingEditorException& e) {
    if (e.reason() == "limit") return t.prototypeCustomRouteLimit();
    if (e.reason() == "name") return t.prototypeRouteNameRequired();
    if (e.reason() == "duplicate") return t.prototypeRouteNameUnique();
  } catch (...) {
    return appFailureMessage(t, error, t.buttonSaveFailed());
  }
  return appFailureMessage(t, error, t.buttonSaveFailed());
}

QCoro::Task<void> JsonConfigurationEditorController::save() {
  if (!canSave()) co_return;
  QPointer<JsonConfigurationEditorController> self(this);
  // Noted together with the name and text before the first wait. An edit during the save raises
  // the member, and the difference shows that what was saved is no longer what the fields hold.
  const std::uint64_t generation = editGeneration_;
  const QString name = state().name;
  // Typing goes on during the save: the text saved is a copy of its own.
  const QString text = ownCopy(json_->text());
  // Tells disposePageResources to leave the transfer controller open, since a staged import is
  // still needed below.
  saving_ = true;
  update([](auto& s) {
    s.busy = true;
    s.error.reset();
    s.diagnostic.reset();
  });
  try {
    const std::optional<std::int64_t> id = co_await saveDocument(name, text);
    if (!self) co_return;
    if (id) {
      // Does not depend on open(): once the document is stored, its staged import is completed
      // even if the page closed meanwhile.
      co_await transfers_->completeImport();
      if (!self) co_return;
    }
    if (id && open()) {
      update([&](auto& s) {
        // These are the values that were sent, not the fields' current ones. If "A" was saved
        // while the user typed "B", savedText becomes "A" and the text still counts as unsaved.
        s.savedName = name;
        s.savedText = text;
        describeText(s, *json_);
      });
    }
    // The page closes itself if nothing was edited during the save and its route is still on top;
    // otherwise it stays open with the newer text.
    if (id && open() && mounted() && editGeneration_ == generation && ui_.routeCurrent()) {
      ui_.toast(texts().prototypeNameSaved(name.trimmed()));
      // Lowered before the pop, so that a disposal set off by it closes the transfers itself
      // instead of leaving them to this save.
      saving_ = false;
      update([](auto& s) { s.busy = false; });
      finishClose(id);
      if (self && !open()) co_await closeTransfers();
      co_return;
    }
    if (id && open()) {
      // From now on the same row is updated, not a new one inserted again.
      id_ = id;
      // The editor stays in use, so the stored draft is read back: its row is what the next save
      // and canDelete go by.
      if (kind_ == ConfigurationKind::customAdvanced) {
        CustomRoutingEditorDraft draft = co_await customService().load(id);
        if (!self) co_return;
        customDraft_ = std::move(draft);
      } else {
        RawEditorDraft draft = co_await rawService().load(id);
        if (!self) co_return;
        rawDraft_ = std::move(draft);
      }
      // Tells the user that the text saved is the one from before the latest edits.
      if (open() && mounted() && editGeneration_ != generation) {
        ui_.toast(texts().jsonEditorEarlierDraftSaved());
      }
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // After an edit the failure concerns a text no longer shown, so neither its diagnostic nor its
    // message is published.
    if (self && open() && editGeneration_ == generation) {
      const std::optional<JsonDiagnostic> diagnostic = JsonDiagnostic::fromError(error);
      const QString message = saveFailureMessage(error);
      update([&](auto& s) {
        s.diagnostic = diagnostic;
        s.error = message;
      });
    }
  }
  if (!self) co_return;
  saving_ = false;
  // The page closed during the save: the transfer controller's disposal was left to it.
  if (!open()) co_await closeTransfers();
  update([](auto& s) { s.busy = false; });
}

QCoro::Task<void> JsonConfigurationEditorController::closeTransfers() {
  try {
    co_await transfers_->close();
  } catch (...) {
    // Dropping a staged import that failed to clean up must not keep the page from closing.
    logUnexpectedFailure(QStringLiteral("Closing the configuration transfers"));
  }
}

QCoro::Task<void> JsonConfigurationEditorController::remove() {
  if (!canDelete()) co_return;
  QPointer<JsonConfigurationEditorController> self(this);
  update([](auto& s) {
    s.busy = true;
    s.deleting = true;
    s.error.reset();
  });
  // A copy, because customDraft_ belongs to the controller, which may go while the service waits
  // for the answer.
  const RoutingProfileData row = *customDraft_->row;
  // Taken from the stored draft, not the name field, so the question shows the route's stored name
  // even if the field was edited.
  const QString routeName = customDraft_->configuration ? qt(customDraft_->configuration->name()) : state().name;
  auto ui = ui_;
  auto catalogue = services_.texts;
  CustomRoutingEditorService::ConfirmDelete confirm = [self, ui, catalogue, routeName](
                                                          bool selected, bool reconnect) -> QCoro::Task<bool> {
    if (!self || !ui.mounted()) co_return false;
    const AppLocalizations& texts = catalogue();
    QString message = texts.prototypeRemoveRouteNotice();
    QString label = texts.prototypeDeleteRoute();
    // Tested before `selected`: a selected route whose deletion also needs a reconnect gets the
    // reconnect wording.
    if (reconnect) {
      message = texts.prototypeDeletingRouteReconnectNotice();
      label = texts.prototypeSwitchAndReconnect();
    } else if (selected) {
      message = texts.prototypeDeletedRouteSmartNotice();
      label = texts.prototypeDeleteAndUseSmartRouting();
    }
    co_return co_await ui.confirmDelete(texts.prototypeDeleteName(routeName), message, label);
  };
  try {
    const bool deleted = co_await customService().remove(row, std::move(confirm));
    if (!self) co_return;
    if (deleted && open() && mounted()) {
      update([](auto& s) {
        s.busy = false;
        s.deleting = false;
      });
      finishClose(std::nullopt);
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!self) co_return;
    const QString message = appFailureMessage(texts(), error);
    update([&](auto& s) { s.error = message; });
  }
  // Also reached when nothing was deleted, such as after a failure, so the editor becomes usable
  // again.
  if (!self) co_return;
  update([](auto& s) {
    s.busy = false;
    s.deleting = false;
  });
}

QCoro::Task<void> JsonConfigurationEditorController::closePage() {
  if (state().closeAllowed || !ui_.routeCurrent()) co_return;
  QPointer<JsonConfigurationEditorController> self(this);
  const bool leave = co_await confirmLeave();
  // finishClose repeats the route and page checks, since either may have changed while the
  // question was open.
  if (self && leave) finishClose(std::nullopt);
}

QCoro::Task<bool> JsonConfigurationEditorController::confirmLeave() {
  const auto& s = state();
  if (s.closeAllowed) co_return true;
  // Until the first load ends `loaded` is false, so its busy flag does not hold the page. A save
  // or deletion, a transfer or a question already open does.
  if (!open() || !mounted() || (s.loaded && s.busy) || s.transferBusy || s.confirmingClose) co_return false;
  if (!s.dirty()) co_return true;
  QPointer<JsonConfigurationEditorController> self(this);
  // Keeps a second question from opening over this one, and turns off saving and deleting while it
  // is shown.
  update([](auto& next) { next.confirmingClose = true; });
  bool confirmed = false;
  try {
    confirmed = co_await ui_.confirmDiscard();
  } catch (...) {
    // A question that fails counts as a no, which keeps the unsaved text.
    confirmed = false;
  }
  if (!self) co_return false;
  update([](auto& next) { next.confirmingClose = false; });
  // Read again after the wait: if a transfer began while the question was open, even a yes does
  // not let the page go.
  const auto& after = state();
  co_return confirmed&& open() && mounted() && !(after.loaded && after.busy) && !after.transferBusy;
}

void JsonConfigurationEditorController::finishClose(std::optional<std::int64_t> result) {
  if (!open() || !mounted() || state().closeAllowed || !ui_.routeCurrent()) return;
  // Set before the pop, so that a leave question asked on the way out is answered yes at once by
  // confirmLeave, and a second call to this method stops at the check above.
  update([](auto& s) { s.closeAllowed = true; });
  ui_.pop(result);
}

QCoro::Task<void> JsonConfigurationEditorController::openDocumentation() {
  try {
    // A refused link is turned into an exception so that it takes the same path to the toast as
    // one that openUrl throws.
    if (!ui_.openUrl(documentationUrl(ui_.languageCode()))) throw StateError("No application could open this link");
  } catch (...) {
    if (mounted()) ui_.toast(appFailureMessage(texts(), std::current_exception()));
  }
  co_return;
}

QCoro::Task<void> JsonConfigurationEditorController::disposePageResources() {
  name_->disconnect(this);
  json_->disconnect(this);
  transfers_->disconnect(this);
  // A running save still has to complete its import, so the closing is left to save(), which does
  // it when it finds the page closed.
  if (!saving_) co_await closeTransfers();
}

}  // namespace tovik
