/*
 * A body is turned into bytes on a worker, decoded to plain text and then sorted by what it holds.
 * WireGuard text and text that is no complete configuration go to readOrdinary_. Complete
 * configurations go through a loop that adapts each one, builds its rows and has the core test it,
 * all inside withFiles. A configuration that is refused does not stop the others: the first
 * message is kept and raised only if no rows come out at all. The outside steps are reached
 * through deps_, so each can be replaced separately.
 */
#include "service/servers/subscription/subscription_configuration_reader.h"

#include <QByteArray>

#include "core/async/run_in_pool.h"
#include "core/ffi/app_host_api.h"
#include "core/tools/json.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/compiler/vpn_config_adapter.h"
#include "service/connect/compiler/xray_validation.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/share/wire_guard_parser.h"
#include "service/shared/share/xray_share_reader.h"

namespace tovik {
namespace {

// A chained outbound sends its traffic through another one, named by dialerProxy or by the tag in
// proxySettings. As a row of its own it would lack the outbound it names. An empty or non-string
// name does not count as a chain.
bool isChained(const Json& outbound) {
  const auto stream = outbound.find("streamSettings");
  if (stream != outbound.end() && stream->is_object()) {
    const auto sockopt = stream->find("sockopt");
    if (sockopt != stream->end() && sockopt->is_object()) {
      const auto dialer = sockopt->find("dialerProxy");
      if (dialer != sockopt->end() && dialer->is_string() && !dialer->get<std::string>().empty()) return true;
    }
  }
  const auto proxy = outbound.find("proxySettings");
  if (proxy != outbound.end() && proxy->is_object()) {
    const auto tag = proxy->find("tag");
    if (tag != proxy->end() && tag->is_string() && !tag->get<std::string>().empty()) return true;
  }
  return false;
}

bool isProxyOutbound(const Json& outbound) {
  if (!outbound.is_object()) return false;
  const auto protocol = outbound.find("protocol");
  if (protocol != outbound.end() && protocol->is_string()) {
    const std::string name = protocol->get<std::string>();
    // These Xray protocols handle traffic locally and lead to no proxy server, so they make no
    // row. An outbound without a string protocol is not turned away here.
    if (name == "freedom" || name == "blackhole" || name == "dns" || name == "loopback") return false;
  }
  return !isChained(outbound);
}

QString providerName(const Json& configuration, const QString& fallback) {
  // "remarks" wins over "name", and a blank or non-string value is passed over: remarks of two
  // spaces with the name "Berlin" gives "Berlin".
  for (const char* key : {"remarks", "name"}) {
    const auto found = configuration.find(key);
    if (found == configuration.end() || !found->is_string()) continue;
    const QString name = QString::fromStdString(found->get<std::string>()).trimmed();
    if (!name.isEmpty()) return name;
  }
  return fallback;
}

// The provider row first, then one outbound row per proxy outbound that is not chained.
std::vector<CoreConfigCompanion> configurationRows(const Json& configuration, const QString& fallbackName) {
  std::vector<CoreConfigCompanion> rows;
  CoreConfigCompanion provider = CoreConfigCompanion::insert(
      providerName(configuration, fallbackName), SubscriptionRows::kProvider, QString(), kDelayNotTested, 0);
  // The provider row keeps the whole configuration as Base64 of its compact JSON. Base64 is plain
  // ASCII, so fromLatin1 loses nothing.
  const QByteArray text = QByteArray::fromStdString(writeJsonCompact(configuration));
  provider.data = std::optional<QString>(QString::fromLatin1(text.toBase64()));
  rows.push_back(std::move(provider));
  const auto outbounds = configuration.find("outbounds");
  // Without an outbounds array the provider row stands alone, which still counts as one in
  // providerManaged mode but as none in appManaged mode.
  if (outbounds == configuration.end() || !outbounds->is_array()) return rows;
  for (const Json& outbound : *outbounds) {
    if (isProxyOutbound(outbound)) rows.push_back(outboundCompanion(outbound));
  }
  return rows;
}

// An array passes even when empty, and read then rejects it with its own message. An object needs
// at least one key besides "outbounds", so {} and {"outbounds": []} are not complete
// configurations.
bool isCompleteConfigurationValue(const std::optional<Json>& value) {
  if (!value) return false;
  if (value->is_array()) return true;
  if (!value->is_object()) return false;
  for (const auto& item : value->items()) {
    if (item.key() != "outbounds") return true;
  }
  return false;
}

// Whether the text could be a JSON value at all, judged by its first characters: a list of
// links is passed over without the parser's scan of all of it.
bool mayBeJson(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return true;  // the parser reads past a byte order mark
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  // Empty or blank text is left for the parser to judge.
  if (start == std::string_view::npos) return true;
  const std::string_view rest = text.substr(start);
  const char c = rest.front();
  if (c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9')) return true;
  return rest.starts_with("true") || rest.starts_with("false") || rest.starts_with("null");
}

}  // namespace

// A row whose type is not set is not counted. One provider row with three outbound rows counts as
// 1 in providerManaged mode and as 3 in appManaged mode.
std::int64_t SubscriptionRows::count(const std::vector<CoreConfigCompanion>& rows, SubscriptionMode mode) {
  const QString& counted = mode == SubscriptionMode::providerManaged ? kProvider : kOutbound;
  std::int64_t n = 0;
  for (const auto& row : rows) {
    if (row.type.present() && row.type.value() == counted) ++n;
  }
  return n;
}

std::int64_t SubscriptionConfigurationResult::count() const { return SubscriptionRows::count(rows, mode); }

SubscriptionConfigurationReader::SubscriptionConfigurationReader(Dependencies dependencies)
    : deps_(std::move(dependencies)) {
  if (!deps_.decode) {
    deps_.decode = [](std::string text, std::optional<std::string> key) {
      return AppHostApi::instance().decodeSubscriptionText(std::move(text), std::move(key));
    };
  }
  if (!deps_.parseShareText) {
    deps_.parseShareText = [](std::string text) -> QCoro::Task<std::vector<CoreConfigCompanion>> {
      // The reader is a local of this coroutine, so it lives until the awaited parse has finished.
      XrayShareReader reader;
      co_return co_await reader.parseShareText(std::move(text));
    };
  }
  if (!deps_.testXray) {
    deps_.testXray = [](std::string configuration) {
      return AppHostApi::instance().testXray(std::move(configuration));
    };
  }
  if (!deps_.withFiles) {
    deps_.withFiles = [](std::function<QCoro::Task<void>()> body) -> QCoro::Task<void> {
      auto run = [body](const FilesTurn&) -> QCoro::Task<void> { co_await body(); };
      co_await GeoDataService::instance().withFiles(std::move(run));
    };
  }
}

QCoro::Task<SubscriptionConfigurationResult> SubscriptionConfigurationReader::read(QString body,
                                                                                   SubscriptionInput input) {
  // A body of megabytes is turned into bytes, and then freed, on a worker, so the window keeps
  // drawing: the job holds its last reference.
  auto bytes = [body = std::move(body)]() mutable { return std::exchange(body, QString()).toUtf8(); };
  QByteArray encoded = co_await runInPool(std::move(bytes));
  co_return co_await read(std::move(encoded), std::move(input));
}

QCoro::Task<SubscriptionConfigurationResult> SubscriptionConfigurationReader::read(QByteArray body,
                                                                                   SubscriptionInput input) {
  std::optional<std::string> key;
  if (auto secret = input.normalizedAgeSecretKey()) key = secret->toStdString();
  // Copied once into the text the core library takes, and freed, on a worker; only bytes that
  // are not UTF-8 go through the text form, whose replacements the rest of the reading expects.
  auto bytes = [body = std::move(body)]() mutable {
    const QByteArray received = std::exchange(body, QByteArray());
    if (QByteArrayView(received).isValidUtf8()) return received.toStdString();
    return QString::fromUtf8(received).toStdString();
  };
  std::string encoded = co_await runInPool(std::move(bytes));
  // Megabytes of text: moved on to the share reader, never copied here on the window's thread.
  std::string text = co_await deps_.decode(std::move(encoded), std::move(key));
  const bool providerPanel = input.panel == SubscriptionPanel::remnawave;
  const bool providerMode = input.mode == SubscriptionMode::providerManaged;

  // This test has to come before the JSON one: a WireGuard file usually opens with "[Interface]",
  // and its bracket would make the failed parse below raise a syntax error.
  if (WireGuardParser::isConfiguration(text) && !providerPanel) {
    if (providerMode) throw SubscriptionFormatMismatch(kNeedsCompleteConfigurations);
    co_return co_await readOrdinary_(std::move(text), false);
  }

  std::optional<Json> value;
  try {
    if (mayBeJson(text)) value = parseJson(text);
  } catch (const FormatError&) {
    if (providerPanel) {
      // Leaves the catch block before waiting: a coroutine cannot suspend inside a handler.
    } else {
      const std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
      // Text that opens like an object or array was meant as JSON, so its syntax error goes to the
      // caller. Other text, such as a line starting with a digit, goes on with value empty and is
      // read as share text.
      if (start != std::string::npos && (text[start] == '{' || text[start] == '[')) throw;
    }
  }
  // Panel text that is not JSON is read as ordinary servers even if providerManaged was asked for,
  // and the flag in the result tells the caller of the switch.
  if (!value && providerPanel) co_return co_await readOrdinary_(std::move(text), true);

  // Panel content skips this test, so an object holding only "outbounds" is taken as a
  // configuration there. Past this point value is set in either case.
  if (!providerPanel && !isCompleteConfigurationValue(value)) {
    if (providerMode) throw SubscriptionFormatMismatch(kNeedsCompleteConfigurations);
    co_return co_await readOrdinary_(std::move(text), false);
  }

  std::vector<Json> configurations;
  if (value->is_array()) {
    configurations.assign(value->begin(), value->end());
  } else {
    configurations.push_back(*value);
  }
  if (configurations.empty()) throw FormatError(kNeedsConfigurationObjects);

  // The result and the first error are shared with the check coroutine, which withFiles runs. The
  // configurations are captured by reference, which holds because this frame waits for withFiles
  // to end.
  auto result = std::make_shared<SubscriptionConfigurationResult>();
  result->mode = input.mode.value_or(SubscriptionMode::providerManaged);
  auto firstError = std::make_shared<std::optional<std::string>>();
  const auto record = [firstError](const std::string& message) {
    if (!*firstError) *firstError = message;
  };
  const QString name = input.name;
  Dependencies deps = deps_;
  std::function<QCoro::Task<void>()> check = [&configurations, result, record, name, deps]() -> QCoro::Task<void> {
    for (std::size_t i = 0; i < configurations.size(); ++i) {
      const Json& entry = configurations[i];
      if (!entry.is_object()) {
        record(kNeedsConfigurationObjects);
        continue;
      }
      std::string runtime;
      std::vector<CoreConfigCompanion> rows;
      try {
        // The core tests the adapted form, while the rows below are built from the entry as
        // received.
        runtime = XrayValidation::raw(VpnConfigAdapter::adapt(RemnawaveAdapter::adapt(entry)));
        // The fallback name carries the position counted from 1: the second unnamed configuration
        // of "Work" becomes "Work 2".
        rows = configurationRows(entry, name + u' ' + QString::number(i + 1));
      } catch (const Json::type_error&) {
        // A value of the wrong JSON type is reported with one fixed message instead of the JSON
        // library's own text.
        record(kInvalidConfigurationStructure);
        continue;
      } catch (const FormatError& error) {
        record(error.message());
        continue;
      }
      const std::string answer = co_await deps.testXray(runtime);
      if (!answer.empty()) {
        record(answer);
        continue;
      }
      // Rows join the result only after the core accepted the configuration, so a refused one
      // leaves neither its provider row nor its outbounds.
      for (auto& row : rows) result->rows.push_back(std::move(row));
    }
  };
  co_await deps_.withFiles(check);

  // One accepted configuration is enough: if two of three are refused, the third's rows are
  // returned and the recorded message is dropped. Rows can also exist while the count is 0, as in
  // appManaged mode when no configuration has a usable outbound, and that ends in the general
  // message below.
  if (result->count() > 0) co_return std::move(*result);
  if (result->rows.empty() && *firstError) throw FormatError(**firstError);
  throw FormatError(kNoUsableConfigurations);
}

QCoro::Task<SubscriptionConfigurationResult> SubscriptionConfigurationReader::readOrdinary_(std::string text,
                                                                                            bool convertedToOrdinary) {
  std::vector<CoreConfigCompanion> rows = co_await deps_.parseShareText(std::move(text));
  if (rows.empty()) throw FormatError(kNoUsableNodes);
  SubscriptionConfigurationResult result;
  result.rows = std::move(rows);
  // The mode is appManaged whatever the input asked for, since share text gives no provider rows.
  result.mode = SubscriptionMode::appManaged;
  result.convertedToOrdinary = convertedToOrdinary;
  co_return result;
}

}  // namespace tovik
