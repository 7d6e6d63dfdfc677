/*
 * Splits pasted, typed or picked text into subscription links and other lines, and turns the other
 * lines into a preview that stays in memory until it is committed. The usual path is detect, then
 * previewDetection for the lines and importSubscriptions for the links; the user's own outbounds
 * document goes through preview instead. A commit picks one of three ways to write, depending on
 * whether the preview has staged routing-data files, custom routes or neither. Commits and
 * subscription imports run through one process-wide tracker, which a data clear pauses and
 * resumes. Work that leaves the service goes through deps_, so each step can be replaced.
 */
#include "service/servers/import/server_import_service.h"

#include <QGuiApplication>
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <exception>
#include <utility>

#include "core/db/app_database.h"
#include "core/db/subscription_dao.h"
#include "core/db/transaction.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "core/network/net_client.h"
#include "core/tools/json.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/compiler/xray_validation.h"
#include "service/connect/routing/custom/custom_routing_service.h"
#include "service/servers/import/imported_raw.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/ping/ping_service.h"
#include "service/shared/share/share_service/share_service.h"
#include "service/shared/share/share_text.h"
#include "service/shared/share/transfer/configuration_transfer_service.h"
#include "service/shared/share/xray_share_reader.h"

namespace tovik {

namespace {

// Stored as the delay of raw rows. commitTracked schedules pings for the server rows only, so
// nothing in a commit replaces this value.
constexpr std::int64_t kUntestedDelay = 9000;

// Looks only at the first character that is not white space, so true does not mean the text is
// valid JSON. Blank text gives false.
bool startsWithBrace(const QString& text) {
  for (const QChar c : text) {
    if (c.isSpace()) continue;
    return c == QLatin1Char('{');
  }
  return false;
}

// A place in outbounds left to be filled: null, {} or an object whose tag is "". An object with
// other members and no tag is a real outbound, and so is not a slot; a string or number is not one
// either.
bool isEmptySlot(const Json& element) {
  if (element.is_null()) return true;
  if (!element.is_object()) return false;
  if (element.empty()) return true;
  const auto tag = element.find("tag");
  return tag != element.end() && tag->is_string() && tag->get<std::string>().empty();
}

// One empty slot is enough for previewDetection to read the document as a custom route rather than
// a raw configuration.
bool hasEmptySlot(const Json& root) {
  const auto outbounds = root.find("outbounds");
  if (outbounds == root.end() || !outbounds->is_array()) return false;
  for (const Json& element : *outbounds) {
    if (isEmptySlot(element)) return true;
  }
  return false;
}

// Tells a whole configuration from a bare list of servers. An object with only outbounds gives
// false and goes on to the share-text parser; the same object with a string name, or with a
// routing member, gives true.
bool isConfiguration(const Json& root) {
  const auto geodata = root.find("geodata");
  if (geodata != root.end() && geodata->is_object()) return true;
  const auto name = root.find("name");
  const auto outbounds = root.find("outbounds");
  if (name != root.end() && name->is_string() && outbounds != root.end() && outbounds->is_array()) return true;
  for (const char* key : {"inbounds", "routing", "dns", "fakedns"}) {
    if (root.contains(key)) return true;
  }
  return false;
}

FailureCause xrayRefusal(std::string answer) { return FailureCause(std::move(answer)); }

}  // namespace

ServerImportService::ServerImportService() : ServerImportService(Dependencies{}) {}

// Fills in the empty members, except two. A null subscriptions is resolved at each
// importSubscription call, and a null filePicker stays null and makes pickTextFile answer none.
ServerImportService::ServerImportService(Dependencies dependencies) : deps_(std::move(dependencies)) {
  if (!deps_.database) deps_.database = &AppDatabase::instance();
  if (!deps_.parseShareText) {
    deps_.parseShareText = [](std::string text) -> QCoro::Task<std::vector<CoreConfigCompanion>> {
      // The reader lives in this coroutine's frame, so the parse has to be awaited here: handing
      // its task back directly would destroy the reader before the task had run.
      XrayShareReader reader;
      co_return co_await reader.parseShareText(std::move(text));
    };
  }
  if (!deps_.testXray) {
    deps_.testXray = [](std::string text) -> QCoro::Task<std::string> {
      co_return co_await AppHostApi::instance().testXray(std::move(text));
    };
  }
  if (!deps_.prepareAssets) {
    deps_.prepareAssets = [](std::vector<GeoDataInput> inputs) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
      std::shared_ptr<GeoDataImport> none;
      // No inputs give a null import, which the preview and the commit both read as "no staged
      // files".
      if (inputs.empty()) co_return none;
      co_return co_await GeoDataService::instance().prepareImports(std::move(inputs));
    };
  }
  if (!deps_.writeRows) {
    deps_.writeRows = [](SqlExecutor& db, std::vector<CoreConfigCompanion> rows) -> QCoro::Task<ConfigWriteResult> {
      co_return co_await ConfigWriter::writeRowsInTransaction(db, std::move(rows));
    };
  }
  if (!deps_.schedulePings) {
    deps_.schedulePings = [](std::vector<std::int64_t> ids) {
      PingService::instance().schedulePingConfigIds(std::move(ids));
    };
  }
  if (!deps_.withFiles) {
    deps_.withFiles = [](std::function<QCoro::Task<void>()> body) -> QCoro::Task<void> {
      // Adapts a body without parameters to the queue's callback, which is given a turn. The body
      // is captured by value so that the callback owns its copy.
      auto onQueue = [body](const FilesTurn&) -> QCoro::Task<void> { co_await body(); };
      co_await GeoDataService::instance().withFiles(std::move(onQueue));
    };
  }
}

// None stands for a cancelled pick or a missing picker only; a file that cannot be read throws
// from readPickedFile. jsonOnly narrows the dialog's filter and nothing else, since the reading is
// chosen by the file's suffix.
QCoro::Task<std::optional<QString>> ServerImportService::pickTextFile(bool jsonOnly) {
  const QString filter = jsonOnly ? QStringLiteral("JSON or text (*.json *.txt)")
                                  : QStringLiteral("Servers (*.json *.txt *.conf *.png *.jpg *.jpeg *.webp)");
  if (!deps_.filePicker) co_return std::nullopt;
  const std::optional<QString> path = co_await deps_.filePicker->pickOpenPath(filter);
  if (!path) co_return std::nullopt;
  std::optional<QString> text = co_await readPickedFile(*path);
  co_return text;
}

QCoro::Task<QString> ServerImportService::readPickedFile(QString path) {
  if (path.isEmpty()) throw FormatError("Cannot read selected file");
  const QFileInfo info(path);
  // Only a regular file is read: opening a named pipe waits for a writer and a device never
  // ends, and both would be read on the UI thread.
  if (!info.isFile()) throw FormatError("Cannot read selected file");
  if (info.size() > static_cast<qint64>(kMaxImportBytes)) throw FormatError("Invalid import size");
  // The suffix alone decides between QR reading and text, in lower case so that "PNG" counts as an
  // image too.
  const QString suffix = info.suffix().toLower();
  if (suffix == QStringLiteral("png") || suffix == QStringLiteral("jpg") || suffix == QStringLiteral("jpeg") ||
      suffix == QStringLiteral("webp")) {
    const std::optional<std::string> code = co_await ShareService::readImageFile(path);
    const QString text = code ? QString::fromStdString(*code) : QString();
    if (text.trimmed().isEmpty()) throw FormatError("No QR code recognized");
    checkSize(text);
    co_return text;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FormatError("Cannot read selected file");
  // Asks for one byte more than the limit, 16777217 at most. A file that grew after the size check
  // above is then seen as too large instead of being cut off silently, and no more than that is
  // held in memory.
  const QByteArray bytes = file.read(static_cast<qint64>(kMaxImportBytes) + 1);
  if (bytes.size() > static_cast<qsizetype>(kMaxImportBytes)) throw FormatError("Invalid import size");
  // Bad bytes are refused here because QString's own conversion would replace them and the import
  // would go on with altered text.
  const std::optional<std::string> utf8 =
      share_text::validUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!utf8) throw FormatError("Invalid UTF-8 text");
  QString text = QString::fromStdString(*utf8);
  co_return text;
}

std::optional<QString> ServerImportService::readClipboard() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return std::nullopt;
  const QString text = clipboard->text(QClipboard::Clipboard);
  // A null string means the clipboard has no text; an empty string that is not null is still
  // returned, and checkSize refuses it later.
  if (text.isNull()) return std::nullopt;
  return text;
}

// Shared by all instances of the service, so a pause set through the static methods reaches
// imports started from any of them.
InFlightOperations& ServerImportService::imports() {
  static InFlightOperations tracker;
  return tracker;
}

// Has to be followed by resumeAfterDataClear: while the tracker is paused, subscription loops stop
// before their next link and commits schedule no pings.
QCoro::Task<void> ServerImportService::pauseForDataClear() { co_await imports().pause(); }

void ServerImportService::resumeAfterDataClear() { imports().resume(); }

void ServerImportService::checkSize(const QString& text) {
  // The limit counts UTF-8 bytes, not characters: "é" is one QChar but two bytes. Exactly 16 MiB
  // passes.
  if (text.trimmed().isEmpty() || static_cast<std::size_t>(text.toUtf8().size()) > kMaxImportBytes) {
    throw FormatError("Invalid import size");
  }
}

std::vector<ImportLine> ServerImportService::inputLines(const QString& text) {
  // A JSON document stays one entry, since splitting it at its line breaks would spread it over
  // many lines and let a line of it be taken for a link.
  if (startsWithBrace(text)) return {ImportLine{text, std::nullopt}};
  std::vector<ImportLine> lines;
  // Blank lines are kept as entries, so that localText can join the lines back with the same
  // breaks.
  for (const QString& piece : text.split(QLatin1Char('\n'))) lines.push_back(ImportLine::parse(piece));
  return lines;
}

// Both lists keep the order of the input, and a link written twice is listed twice;
// importSubscription deals with the repeat.
ServerImportDetection ServerImportService::detect(const QString& text) {
  checkSize(text);
  ServerImportDetection detection;
  for (ImportLine& line : inputLines(text)) {
    if (line.link) {
      detection.subscriptions.push_back(*line.link);
    } else {
      detection.lines.push_back(std::move(line));
    }
  }
  return detection;
}

QCoro::Task<ServerImportPreview> ServerImportService::preview(QString text) {
  checkSize(text);
  ServerImportDetection detection;
  // Every line is kept as text with no link, so localText returns the whole input and nothing is
  // set aside as a subscription.
  for (const ImportLine& line : inputLines(text)) detection.lines.push_back(ImportLine{line.text, std::nullopt});
  co_return co_await previewDetection(std::move(detection), true);
}

QCoro::Task<ServerImportPreview> ServerImportService::previewDetection(ServerImportDetection detection, bool manual) {
  const QString text = detection.localText();
  // Checked again because detect has taken the links out: input made of links alone leaves blank
  // text and throws here. Callers should ask for a preview only when other lines remain. The
  // detection's subscriptions are not read.
  checkSize(text);
  if (manual) co_return co_await manualPreview(text.toStdString());
  if (startsWithBrace(text)) {
    const ConfigurationSource source = ConfigurationSource::parse(text.toStdString());
    if (source.parsed.is_object()) {
      const bool emptySlot = hasEmptySlot(source.parsed);
      // The empty slot is tested first and wins: a document with both a routing member and an
      // empty slot becomes custom, not raw. An object that is neither falls through to the
      // share-text parser with the full text.
      if (emptySlot || isConfiguration(source.parsed)) {
        ConfigurationContent content = ConfigurationTransferService::readSource(
            source, emptySlot ? ConfigurationKind::custom : ConfigurationKind::raw);
        co_return co_await configurationPreview(std::move(content));
      }
    }
  }
  ServerImportPreview result;
  result.servers = co_await deps_.parseShareText(text.toStdString());
  co_return result;
}

// All or nothing: the outbounds are tested together in one call, and a single refusal or a single
// element that is not an object throws, leaving no partial preview.
QCoro::Task<ServerImportPreview> ServerImportService::manualPreview(std::string text) {
  const Json root = parseJson(text);
  const auto outbounds = root.is_object() ? root.find("outbounds") : root.end();
  if (!root.is_object() || outbounds == root.end() || !outbounds->is_array() || outbounds->empty()) {
    throw JsonDiagnostic("A non-empty outbounds array is required", std::nullopt, JsonPath{std::string("outbounds")});
  }
  std::vector<Json> list(outbounds->begin(), outbounds->end());
  const std::string answer = co_await deps_.testXray(XrayValidation::nodes(list));
  // An empty answer means the test passed; any other text is the refusal and travels as the
  // failure's cause.
  if (!answer.empty()) throw AppFailure(FailureCategory::configuration, "xrayValidation", xrayRefusal(answer));
  ServerImportPreview result;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_object()) {
      throw JsonDiagnostic("Outbound must be an object", std::nullopt,
                           JsonPath{std::string("outbounds"), static_cast<std::int64_t>(i)});
    }
    result.servers.push_back(outboundCompanion(list[i]));
  }
  co_return result;
}

QCoro::Task<ServerImportPreview> ServerImportService::configurationPreview(ConfigurationContent content) {
  // One content per preview: the count rule (at most three routes) cannot fail here.
  if (QString::fromStdString(content.name).trimmed().isEmpty()) {
    throw FormatError("Invalid configuration name or count");
  }
  ServerImportPreview result;
  result.assets = content.inputs;
  // Files are staged before any test. When there are some, the tests below are skipped and left to
  // validateStaged, which the commit runs inside the staged import's save.
  result.dependencies = co_await deps_.prepareAssets(result.assets);
  // C++ does not allow co_await inside a catch handler, so the exception is kept here, the staged
  // files are disposed of after the handler, and then it is thrown again.
  std::exception_ptr failure;
  try {
    if (content.kind != ConfigurationKind::raw) {
      if (!result.dependencies) {
        co_await CustomRoutingService::validate(content.configuration, deps_.testXray);
      }
      result.customRoutes.push_back(content);
    } else {
      ImportedRawConfiguration raw = normalizeImportedRaw(content.source.text, content.name);
      if (!result.dependencies) co_await validateImportedRaw(raw, deps_.testXray);
      result.raw.push_back(std::move(raw));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await result.dispose();
    std::rethrow_exception(failure);
  }
  co_return result;
}

QCoro::Task<void> ServerImportService::validateStaged(const ServerImportPreview& preview, FilesTurn turn) {
  // Runs the body directly instead of queueing it. The caller already holds the file turn, and
  // asking for another one from inside it could wait on itself.
  auto atOnce = [](std::function<QCoro::Task<void>()> body) -> QCoro::Task<void> { co_await body(); };
  for (const ConfigurationContent& route : preview.customRoutes) {
    co_await CustomRoutingService::validate(route.configuration, deps_.testXray, atOnce);
  }
  // The staged import's save holds the file queue: the tests run on its turn.
  for (const ImportedRawConfiguration& raw : preview.raw) {
    auto direct = deps_.testXray;
    co_await validateImportedRaw(raw, direct, turn);
  }
}

QCoro::Task<std::optional<ConfigWriteResult>> ServerImportService::writeStep(SqlExecutor& db,
                                                                             const ServerImportPreview& preview) {
  // Server rows come first and raw rows after them. commitTracked relies on this order to tell the
  // server ids from the raw ones.
  std::vector<CoreConfigCompanion> rows = preview.servers;
  for (const ImportedRawConfiguration& raw : preview.raw) {
    CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromStdString(raw.name), QStringLiteral("raw"),
                                                          QString(), kUntestedDelay, 0);
    // The text's UTF-8 bytes are stored as base64, which is plain ASCII, so fromLatin1 loses
    // nothing.
    row.data = std::optional<QString>(QString::fromLatin1(QByteArray::fromStdString(raw.text).toBase64()));
    rows.push_back(std::move(row));
  }
  std::optional<ConfigWriteResult> written;
  if (!rows.empty()) {
    // Taken before the rows are moved away. Both the count and the ids must match it, because the
    // ids are later cut by position.
    const std::size_t expected = rows.size();
    ConfigWriteResult result = co_await deps_.writeRows(db, std::move(rows));
    if (static_cast<std::size_t>(result.count) != expected || result.ids.size() != expected) {
      throw StateError("Incomplete asset write");
    }
    written = std::move(result);
  }
  for (const ConfigurationContent& route : preview.customRoutes) {
    // Built on the executor passed in, so the routes are saved in the same transaction as the rows
    // when the caller opened one. The copy gives the stored route the content's name.
    CustomRoutingService routes(db);
    std::shared_ptr<const RoutingConfiguration> renamed = route.configuration->copyConfiguration(route.name);
    co_await routes.save(std::move(renamed));
  }
  co_return written;
}

QCoro::Task<ServerImportResult> ServerImportService::commit(ServerImportPreview preview) {
  // The operation holds its own copy of the preview but only a pointer to the service, which must
  // outlive the returned task.
  auto operation = [this, preview]() -> QCoro::Task<ServerImportResult> { co_return co_await commitTracked(preview); };
  co_return co_await imports().track(std::move(operation));
}

QCoro::Task<ServerImportResult> ServerImportService::commitTracked(ServerImportPreview preview) {
  if (!preview.hasItems()) throw FormatError("No usable servers");
  std::optional<ConfigWriteResult> written;
  if (preview.dependencies) {
    // The references stay valid because this coroutine's frame is suspended, not gone, while save
    // is awaited below.
    auto commitStaged = [this, &preview, &written](GeoDataRowWriter writer,
                                                   const FilesTurn& turn) -> QCoro::Task<void> {
      // Tested before the transaction opens, so a refusal writes no rows and the database is not
      // held during the tests.
      co_await validateStaged(preview, turn);
      auto body = [this, &preview, &written, writer](Transaction& tx) -> QCoro::Task<void> {
        // The routing-data rows and the configurations that need them go into one transaction,
        // files first.
        co_await writer(tx);
        written = co_await writeStep(tx, preview);
      };
      co_await deps_.database->transaction(std::move(body));
    };
    co_await preview.dependencies->save(std::move(commitStaged));
  } else if (!preview.customRoutes.empty()) {
    // Custom routes without staged files still take the file turn first and open the transaction
    // inside it, the same order as in the branch above.
    auto onFiles = [this, &preview, &written]() -> QCoro::Task<void> {
      auto body = [this, &preview, &written](Transaction& tx) -> QCoro::Task<void> {
        written = co_await writeStep(tx, preview);
      };
      co_await deps_.database->transaction(std::move(body));
    };
    co_await deps_.withFiles(std::move(onFiles));
  } else {
    // Only servers and raw rows can be left here, so writeStep makes a single writeRows call and
    // no outer transaction is opened.
    written = co_await writeStep(*deps_.database, preview);
  }
  if (written && !imports().isPaused()) {
    // Takes the ids of the server rows from the front: with 3 servers and 2 raw configurations
    // there are 5 ids and the first 3 are pinged. writeStep has checked that there is one id per
    // row, so the range cannot run past the end.
    std::vector<std::int64_t> ids(written->ids.begin(),
                                  written->ids.begin() + static_cast<std::ptrdiff_t>(preview.servers.size()));
    if (!ids.empty()) deps_.schedulePings(std::move(ids));
  }
  // The counts come from the preview, as writeStep throws on an incomplete write. The subscription
  // fields keep their defaults.
  ServerImportResult result;
  result.serverCount = static_cast<std::int64_t>(preview.servers.size());
  result.rawCount = static_cast<std::int64_t>(preview.raw.size());
  result.customRouteCount = static_cast<std::int64_t>(preview.customRoutes.size());
  co_return result;
}

QCoro::Task<std::vector<ServerSubscriptionImport>> ServerImportService::importSubscriptions(
    std::vector<VelmoraSubscriptionLink> links, SubscriptionService::ConfirmOrdinary confirm) {
  auto operation = [this, links, confirm]() -> QCoro::Task<std::vector<ServerSubscriptionImport>> {
    co_return co_await importSubscriptionsTracked(links, confirm);
  };
  co_return co_await imports().track(std::move(operation));
}

QCoro::Task<std::vector<ServerSubscriptionImport>> ServerImportService::importSubscriptionsTracked(
    std::vector<VelmoraSubscriptionLink> links, SubscriptionService::ConfirmOrdinary confirm) {
  std::vector<ServerSubscriptionImport> results;
  for (const VelmoraSubscriptionLink& link : links) {
    // Checked between links, so a pause lets the current link finish and the results may be fewer
    // than the links.
    if (imports().isPaused()) break;
    QString name = link.name.trimmed();
    if (name.isEmpty()) name = QUrl(link.url).host();
    SubscriptionInsertResult result;
    try {
      result = co_await importSubscription(link, confirm);
    } catch (...) {
      // One link's failure becomes its own result, with the exception kept, and the loop goes on
      // to the next link.
      result = SubscriptionInsertResult{SubscriptionUpdateResult::writeFailed, 0, 0, std::current_exception()};
    }
    results.push_back(ServerSubscriptionImport{name, std::move(result)});
  }
  co_return results;
}

QCoro::Task<SubscriptionInsertResult> ServerImportService::importSubscription(
    VelmoraSubscriptionLink link, SubscriptionService::ConfirmOrdinary confirm) {
  const QUrl url(link.url, QUrl::StrictMode);
  // Checked again since links may be passed in without going through ImportLine::parse. A bad one
  // is answered with a result, not an exception.
  if (!url.isValid() || !NetClient::isHttpsDownloadUri(url)) {
    co_return SubscriptionInsertResult{SubscriptionUpdateResult::invalidContent, 0, 0, nullptr};
  }
  SubscriptionService& subscriptions = deps_.subscriptions ? *deps_.subscriptions : SubscriptionService::instance();
  SubscriptionDao dao(*deps_.database);
  // Read afresh for each link, so a link repeated in one batch finds the row its first copy
  // inserted and refreshes it instead of adding another.
  const std::vector<SubscriptionData> rows = co_await dao.allRows();
  for (const SubscriptionData& row : rows) {
    // The addresses are compared as exact strings, which relies on both being normalized the same
    // way. A match refreshes the stored row as it is; the link's name is not applied to it.
    if (row.url != link.url) continue;
    const std::int64_t id = row.id;
    SubscriptionRefreshResult refreshed = co_await subscriptions.refreshSubscriptionResult(row, confirm);
    co_return SubscriptionInsertResult{refreshed.result, id, refreshed.count, refreshed.error};
  }
  SubscriptionInput input;
  input.name = link.name.trimmed();
  if (input.name.isEmpty()) input.name = url.host();
  input.url = link.url;
  input.panel = SubscriptionPanel::generic;
  co_return co_await subscriptions.insertSubscription(std::move(input), confirm);
}

}  // namespace tovik
