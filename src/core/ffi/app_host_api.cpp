/*
 * Puts the Xray library's calls and the native VPN commands behind one object with coroutine
 * methods. A library call hands the CoreLibraryWorker one function that makes the request text and
 * one that reads the reply, both checked against size limits. Calls that carry large texts first
 * try a form that needs no JSON document and fall back to the general writer and parser. VPN
 * commands go through a DesktopCoreVpnApi created on first use, after the tun files directory is
 * known, and report a thrown failure as a failed command result.
 */
#include "core/ffi/app_host_api.h"

#include <algorithm>
#include <mutex>
#include <set>

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include "core/bridge/libxray/get_free_ports_records.h"
#include "core/bridge/libxray/libxray_invoke_response_parser.h"
#include "core/bridge/libxray/libxray_reply_frame.h"
#include "core/bridge/libxray/share_links_records.h"
#include "core/bridge/libxray/subscription_text_records.h"
#include "core/bridge/libxray/xray_run_records.h"
#include "core/bridge/native/bridge_channels.h"
#include "core/errors/errors.h"
#include "core/tools/private_files.h"
#include "core/errors/failure_details.h"
#include "core/errors/handled_failure_log.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "core/ffi/library/libxray_invoke_limits.h"
#include "core/async/run_in_pool.h"
#include "core/tools/json_fields.h"
#include "core/tools/json_span_reader.h"

namespace tovik {

namespace {

// Guards the pointer in installedInstance; both functions that touch that pointer take this lock
// first.
std::mutex& instanceMutex() {
  static std::mutex mutex;
  return mutex;
}

// A function-local static is built on first use, so the order in which static objects of other
// source files start does not matter.
std::shared_ptr<AppHostApi>& installedInstance() {
  static std::shared_ptr<AppHostApi> api;
  return api;
}

// The key trimmed of surrounding white space, or nothing when no key is left.
std::optional<AgeDecryptConfig> ageConfig(const std::optional<std::string>& secretKey) {
  if (!secretKey) return std::nullopt;
  const std::string trimmed = QString::fromStdString(*secretKey).trimmed().toStdString();
  // A key of blanks counts as no key, so such a call can still take the document-free route of
  // plainTextRequest.
  if (trimmed.empty()) return std::nullopt;
  return AgeDecryptConfig{trimmed};
}

// The request of a text call as writeJsonIndented writes its document, without making the
// document: the text is megabytes. Nothing when the text is not UTF-8 (the writer would replace
// bytes) or a key is given.
std::optional<std::string> plainTextRequest(LibXrayMethod method, const std::string& text,
                                            const std::optional<AgeDecryptConfig>& age) {
  if (age || !isValidJsonUtf8(text)) return std::nullopt;
  std::string out;
  // One sixteenth is spare room for escapes and 128 bytes are for the frame: a text of 1,600,000
  // bytes reserves 1,700,128. More escapes than that only make the string grow.
  out.reserve(text.size() + text.size() / 16 + 128);
  // The key order, the two-space indentation and the set of fields here must stay in step with
  // LibXrayInvokeRequest::toJson and writeJsonIndented; a field added to the request there has to
  // be added here too.
  out += "{\n  \"apiVersion\": ";
  out += std::to_string(kLibXrayApiVersion);
  out += ",\n  \"method\": \"";
  out += libXrayMethodName(method);
  out += "\",\n  \"payload\": {\n    \"text\": \"";
  appendCompactJsonString(out, text);
  out += "\"\n  }\n}";
  return out;
}

// The request text of a text call: without a document when it can be, else as the general
// writer writes it; checked against the size limit.
std::string textRequest(LibXrayMethod method, std::string text, const std::optional<AgeDecryptConfig>& age) {
  // The text is only read here, so it is still whole when the fallback below moves it into the
  // payload.
  std::optional<std::string> plain = plainTextRequest(method, text, age);
  std::string request;
  if (plain) {
    request = std::move(*plain);
  } else {
    Json payload = Json{{"text", std::move(text)}};
    if (age) payload["age"] = age->toJson();
    request = writeJsonIndented(LibXrayInvokeRequest::make(method, std::move(payload)).toJson());
  }
  // Both routes meet here, so no request text leaves this function unchecked.
  LibXrayInvokeLimits::validate(request, "request");
  return request;
}

// The outbounds of a conversion reply, read on the worker: the reply's text with each
// outbound's place when it has the plain form, else the documents of the general parser.
ConvertedOutbounds conversionOf(std::string reply) {
  LibXrayInvokeLimits::validate(reply, "response");
  ConvertedOutbounds result;
  // The plain form records places inside the reply instead of copying outbounds, so the text has
  // to live as long as the result; the shared pointer put in result.replies sees to that. If the
  // plain read fails, the same text goes to the general parser.
  auto kept = std::make_shared<const std::string>(std::move(reply));
  if (LibXrayReplyFrame::readOutbounds(*kept, result)) {
    result.replies.push_back(std::move(kept));
    return result;
  }
  LibXrayInvokeResponse response = LibXrayInvokeResponseParser::parse(*kept);
  // An answer marked successful but without data is treated as a failure too, as there is nothing
  // to read outbounds from.
  if (!response.success || !response.data) throw LibXrayInvokeException(response.error);
  const auto outbounds = response.data->find("outbounds");
  if (outbounds == response.data->end() || !outbounds->is_array()) throw FormatError("Invalid import outbounds");
  result.items.reserve(outbounds->size());
  for (Json& outbound : *outbounds) {
    // One entry that is not an object fails the whole conversion rather than being left out.
    if (!outbound.is_object()) throw FormatError("Invalid import outbounds");
    // On this route an item carries its own document and an empty place, so the reply text need
    // not be kept.
    result.items.push_back({{}, std::move(outbound)});
  }
  return result;
}

// Throws with the library's message when it gave one, else with a general one. As it never
// returns, callers may use the checked value on the next line.
[[noreturn]] void invalidFreePorts(const LibXrayInvokeResponse& response) {
  throw LibXrayInvokeException(response.error.empty() ? "Invalid free ports response" : response.error);
}

}  // namespace

// Makes a default facade on first use if none was installed. The reference does not keep the
// object alive: setInstance gives up the stored share, so do not hold on to the reference across a
// replacement.
AppHostApi& AppHostApi::instance() {
  std::lock_guard lock(instanceMutex());
  auto& api = installedInstance();
  if (!api) api = std::make_shared<AppHostApi>();
  return *api;
}

// Installing a null pointer is a reset: the next call of instance() builds a default facade.
void AppHostApi::setInstance(std::shared_ptr<AppHostApi> api) {
  std::lock_guard lock(instanceMutex());
  installedInstance() = std::move(api);
}

// The worker and the directory source have defaults, but the VPN factory has none. Without it the
// library calls work and nativeVpnApi_ throws.
AppHostApi::AppHostApi(Dependencies dependencies)
    : worker_(dependencies.worker ? std::move(dependencies.worker) : CoreLibraryWorker::processWide()),
      tunFilesDirSource_(dependencies.tunFilesDirSource ? std::move(dependencies.tunFilesDirSource)
                                                        : &AppHostApi::applicationSupportDir),
      vpnApiFactory_(std::move(dependencies.vpnApiFactory)) {}

AppHostApi::~AppHostApi() = default;

// The general route, with a JSON document on both sides. It does not look at the answer's success
// flag; each caller decides whether an unsuccessful answer is thrown or returned.
QCoro::Task<LibXrayInvokeResponse> AppHostApi::invoke_(LibXrayInvokeRequest request) {
  // The worker is held by this call, so a replaced facade cannot take it away mid-call.
  const std::shared_ptr<CoreLibraryWorker> worker = worker_;
  // The request text and the reply's document are made on the worker's thread: for a large
  // subscription they take long enough to hold up the window.
  std::function<std::string()> makeRequest = [request = std::move(request)]() {
    std::string text = writeJsonIndented(request.toJson());
    LibXrayInvokeLimits::validate(text, "request");
    return text;
  };
  std::function<LibXrayInvokeResponse(std::string)> readReply = [](std::string reply) {
    LibXrayInvokeLimits::validate(reply, "response");
    return LibXrayInvokeResponseParser::parse(reply);
  };
  LibXrayInvokeResponse response = co_await worker->call(std::move(makeRequest), std::move(readReply));
  co_return response;
}

// readPlain gets the reply by mutable reference so that it can take the text out without a copy.
// When it returns nothing, the same reply goes to the general parser, so it must then have left
// the reply unchanged.
template <typename T>
QCoro::Task<AppHostApi::TextReply<T>> AppHostApi::invokeText_(LibXrayMethod method, std::string text,
                                                              std::optional<std::string> ageSecretKey,
                                                              std::function<std::optional<T>(std::string&)> readPlain) {
  const std::shared_ptr<CoreLibraryWorker> worker = worker_;
  std::function<std::string()> makeRequest = [method, text = std::move(text), age = ageConfig(ageSecretKey)]() mutable {
    return textRequest(method, std::move(text), age);
  };
  std::function<TextReply<T>(std::string)> readReply = [readPlain = std::move(readPlain)](std::string reply) {
    LibXrayInvokeLimits::validate(reply, "response");
    TextReply<T> read;
    read.plain = readPlain(reply);
    // The general response is filled only when the plain read gave nothing, so callers have to
    // look at plain first.
    if (!read.plain) read.general = LibXrayInvokeResponseParser::parse(reply);
    return read;
  };
  TextReply<T> reply = co_await worker->call(std::move(makeRequest), std::move(readReply));
  co_return reply;
}

// Accepts the library's answer only as a whole: the exact count, no duplicates, each port within 1
// to 65535 and none of the excluded ones. A single bad port throws instead of shortening the list.
QCoro::Task<std::vector<int>> AppHostApi::getFreePorts(int count, std::optional<std::vector<int>> excludePorts) {
  GetFreePortsRequest payload{count, std::nullopt};
  // The exclusions are copied into the wider type of the payload; the original list stays for the
  // check of the answer below.
  if (excludePorts) payload.excludePorts = std::vector<std::int64_t>(excludePorts->begin(), excludePorts->end());
  LibXrayInvokeRequest request = LibXrayInvokeRequest::make(LibXrayMethod::getFreePorts, payload.toJson());
  const LibXrayInvokeResponse response = co_await invoke_(std::move(request));

  if (!response.success || !response.data) invalidFreePorts(response);
  const auto ports = GetFreePortsResponse::fromJson(*response.data).ports;
  if (!ports || static_cast<std::int64_t>(ports->size()) != payload.count) invalidFreePorts(response);
  const std::set<std::int64_t> distinct(ports->begin(), ports->end());
  // A set drops repeats, so for a count of 2 the answer [1080, 1080] passes the size check but
  // leaves one distinct port and is refused.
  if (distinct.size() != ports->size()) invalidFreePorts(response);
  std::vector<int> result;
  result.reserve(ports->size());
  for (const std::int64_t port : *ports) {
    // The range is checked before the cast to int below, so a value such as 70000 is refused while
    // still in its wide type.
    if (port < 1 || port > 65535) invalidFreePorts(response);
    if (excludePorts && std::find(excludePorts->begin(), excludePorts->end(), port) != excludePorts->end()) {
      invalidFreePorts(response);
    }
    result.push_back(static_cast<int>(port));
  }
  co_return result;
}

// An accepted configuration gives an empty string and a rejected one the library's message. Only a
// failure of the call itself is thrown.
QCoro::Task<std::string> AppHostApi::testXray(std::string xrayJson) {
  LibXrayInvokeRequest request =
      LibXrayInvokeRequest::make(LibXrayMethod::testXray, TestXrayRequest{std::move(xrayJson)}.toJson());
  const LibXrayInvokeResponse response = co_await invoke_(std::move(request));
  // Plain statements: g++ 12 destroys the temporary of a conditional in co_return twice.
  if (response.success) co_return std::string();
  co_return response.error;
}

QCoro::Task<std::string> AppHostApi::countGeoData(CountGeoDataRequest payload) {
  LibXrayInvokeRequest request = LibXrayInvokeRequest::make(LibXrayMethod::countGeoData, payload.toJson());
  // Kept outside the try block because the answer is read after it; it is set whenever the code
  // below is reached, as the handler rethrows.
  std::optional<LibXrayInvokeResponse> response;
  try {
    response = co_await invoke_(std::move(request));
  } catch (...) {
    // A failure of the call itself (not the library's answer) goes to the developer log too.
    qWarning().noquote() << "countGeoData failed:" << QString::fromStdString(currentFailureDetails());
    throw;
  }
  if (response->success) co_return std::string();
  std::string error = response->error;
  co_return error;
}

QCoro::Task<bool> AppHostApi::usesSystemExtension() { co_return false; }

QCoro::Task<PingBatchResponse> AppHostApi::pingBatch(PingBatchRequest payload) {
  LibXrayInvokeRequest request = LibXrayInvokeRequest::make(LibXrayMethod::pingBatch, payload.toJson());
  const LibXrayInvokeResponse response = co_await invoke_(std::move(request));
  // Unlike testXray, an unsuccessful answer is thrown here, since the caller expects results and
  // not a message.
  if (!response.success || !response.data) throw LibXrayInvokeException(response.error);
  co_return PingBatchResponse::fromJson(*response.data);
}

QCoro::Task<std::string> AppHostApi::decodeSubscriptionText(std::string text, std::optional<std::string> ageSecretKey) {
  std::function<std::optional<std::string>(std::string&)> readPlain = [](std::string& reply) {
    return LibXrayReplyFrame::decodedText(reply);
  };
  TextReply<std::string> reply = co_await invokeText_<std::string>(
      LibXrayMethod::decodeSubscriptionText, std::move(text), std::move(ageSecretKey), std::move(readPlain));
  // A plain reply is already the decoded text; the checks below apply to the general parser's
  // document.
  if (reply.plain) co_return std::move(*reply.plain);
  LibXrayInvokeResponse& response = reply.general;
  if (!response.success || !response.data) throw LibXrayInvokeException(response.error);
  const auto decoded = response.data->find("text");
  if (decoded == response.data->end() || !decoded->is_string()) {
    throw FormatError("Invalid decoded subscription text");
  }
  // The decoded body is megabytes: moved out of the reply, not copied.
  co_return std::move(decoded->get_ref<std::string&>());
}

QCoro::Task<std::vector<Json>> AppHostApi::convertShareLinksToXrayJson(std::string text,
                                                                       std::optional<std::string> ageSecretKey) {
  // A failure of the conversion leaves from here, before any work is queued on the pool.
  ConvertedOutbounds converted = co_await convertShareLinks(std::move(text), std::move(ageSecretKey));
  // Documents of thousands of outbounds take long to make: on a worker.
  auto documents = [converted = std::move(converted)]() mutable { return std::move(converted).toDocuments(); };
  co_return co_await runInPool(std::move(documents));
}

// Does not use invokeText_, because conversionOf must own the reply: the outbounds found in it may
// point into its text.
QCoro::Task<ConvertedOutbounds> AppHostApi::convertShareLinks(std::string text,
                                                              std::optional<std::string> ageSecretKey) {
  const std::shared_ptr<CoreLibraryWorker> worker = worker_;
  std::function<std::string()> makeRequest = [text = std::move(text), age = ageConfig(ageSecretKey)]() mutable {
    return textRequest(LibXrayMethod::convertShareLinksToXrayJson, std::move(text), age);
  };
  std::function<ConvertedOutbounds(std::string)> readReply = [](std::string reply) {
    return conversionOf(std::move(reply));
  };
  ConvertedOutbounds converted = co_await worker->call(std::move(makeRequest), std::move(readReply));
  co_return converted;
}

// Gives one result per input text, in the same order, so callers can match them by index. With
// three texts of which the second fails, results 0 and 2 hold outbounds and result 1 holds the
// failure.
QCoro::Task<std::vector<ConvertedRun>> AppHostApi::convertShareLinkRuns(std::vector<std::string> texts) {
  const std::shared_ptr<CoreLibraryWorker> worker = worker_;
  // The library's worker only makes the calls; their replies (megabytes of outbounds for a large
  // subscription) are read on a worker of the pool, so that the library goes on to the next group
  // of runs meanwhile. A run's failure, from its call or its reply, is its own.
  struct Replied {
    std::string reply;
    std::exception_ptr failure;
  };
  std::function<std::vector<Replied>(const CoreLibraryWorker::Invoke&)> calls =
      [texts = std::move(texts)](const CoreLibraryWorker::Invoke& invoke) mutable {
        // Sized before the loop, so a run that fails still has its slot and the later ones do not
        // shift.
        std::vector<Replied> replies(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
          try {
            // The request is built inside the try as well, so a text over the size limit fails its
            // own run and not the whole group. No key is passed on this route.
            const std::string request =
                textRequest(LibXrayMethod::convertShareLinksToXrayJson, std::move(texts[i]), std::nullopt);
            replies[i].reply = invoke(request);
          } catch (...) {
            replies[i].failure = std::current_exception();
          }
        }
        return replies;
      };
  std::vector<Replied> replies = co_await worker->callSeveral(std::move(calls));
  // Mutable, so that each reply can be moved into conversionOf instead of being copied.
  auto reading = [replies = std::move(replies)]() mutable {
    std::vector<ConvertedRun> runs(replies.size());
    for (std::size_t i = 0; i < replies.size(); ++i) {
      // A failed call left an empty reply. Reading it would put a parse error in place of the real
      // cause, so the stored failure is passed on instead.
      if (replies[i].failure) {
        runs[i].failure = std::move(replies[i].failure);
        continue;
      }
      try {
        runs[i].outbounds = conversionOf(std::move(replies[i].reply));
      } catch (...) {
        runs[i].failure = std::current_exception();
      }
    }
    return runs;
  };
  std::vector<ConvertedRun> runs = co_await runInPool(std::move(reading));
  co_return runs;
}

QCoro::Task<std::string> AppHostApi::convertXrayJsonToShareLinks(Json xrayJson) {
  // The configuration travels as a string inside the payload, so its JSON text is escaped again
  // when the request is written.
  const ConvertXrayJsonToShareLinksRequest payload{writeJsonIndented(xrayJson)};
  LibXrayInvokeRequest request =
      LibXrayInvokeRequest::make(LibXrayMethod::convertXrayJsonToShareLinks, payload.toJson());
  const LibXrayInvokeResponse response = co_await invoke_(std::move(request));
  if (!response.success || !response.data) throw LibXrayInvokeException(response.error);
  std::optional<std::string> links = ConvertXrayJsonToShareLinksResponse::fromJson(*response.data).links;
  // A successful answer without links means an empty result, not an error.
  if (!links) co_return std::string();
  co_return std::move(*links);
}

QCoro::Task<std::string> AppHostApi::xrayVersion() {
  std::optional<std::string> version;
  try {
    LibXrayInvokeRequest request = LibXrayInvokeRequest::make(LibXrayMethod::xrayVersion);
    const LibXrayInvokeResponse response = co_await invoke_(std::move(request));
    // An unsuccessful answer leaves the version unset without a log line; only a thrown failure
    // reaches the handler below and is logged.
    if (response.success && response.data) version = json_fields::optString(*response.data, "version");
  } catch (...) {
    // The version is informative only: any failure reads as no version.
    logHandledFailure("Core version query");
  }
  if (!version) co_return std::string();
  co_return std::move(*version);
}

// Sets the directory once, however many callers ask. If the source throws or its answer is
// refused, the member stays empty and the next call asks again.
QCoro::Task<void> AppHostApi::initTunFilesDir() {
  if (!tunFilesDir_.isEmpty()) co_return;
  const QString answer = co_await tunFilesDirSource_();
  // Another caller may have set it while this one waited; the directory never changes once set.
  if (!tunFilesDir_.isEmpty()) co_return;
  setTunFilesDir_(answer);
}

void AppHostApi::setTunFilesDir_(const QString& path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
    // An empty member is what initTunFilesDir reads as "not set", so a refused path must not leave
    // an older value behind.
    tunFilesDir_.clear();
    throw StateError("VPN data directory is unavailable");
  }
  // Removes ".", ".." and doubled or trailing separators: "/data/app/../vpn/" is stored as
  // "/data/vpn".
  tunFilesDir_ = QDir::cleanPath(path);
}

QCoro::Task<QString> AppHostApi::applicationSupportDir() {
  const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // An empty path is passed on without an exception here; setTunFilesDir_ refuses it with its
  // StateError.
  if (path.isEmpty()) co_return path;
  if (!makePrivateFolder(path)) {
    throw FileSystemError("Cannot create the application-support directory", path.toStdString());
  }
  co_return path;
}

// Gives out a raw pointer to the object that vpnApi_ owns, so it is valid only while this facade
// keeps that object.
QCoro::Task<DesktopCoreVpnApi*> AppHostApi::nativeVpnApi_() {
  if (!vpnApi_) {
    co_await initTunFilesDir();
    if (!vpnApiFactory_) throw StateError("Native VPN commands are not set up");
    // Checked again because another caller may have created the object while this one waited for
    // the directory. Replacing it would leave that caller with a dangling pointer.
    if (!vpnApi_) vpnApi_ = vpnApiFactory_(tunFilesDir_);
  }
  co_return vpnApi_.get();
}

// Failures of the setup, such as a missing factory or directory, and of the command itself come
// back as a failed result, so the caller has one way to handle them.
QCoro::Task<NativeVpnCommandResult> AppHostApi::startVpn() {
  std::string failure;
  try {
    DesktopCoreVpnApi* api = co_await nativeVpnApi_();
    const NativeVpnCommandResult result = co_await api->startVpn();
    co_return result;
  } catch (...) {
    // The text is taken inside the handler, where the exception is still current; the result is
    // built from it afterwards.
    failure = currentFailureDetails();
  }
  co_return DesktopCoreVpnApi::facadeCommandFailed(failure);
}

QCoro::Task<NativeVpnCommandResult> AppHostApi::stopVpn() {
  std::string failure;
  try {
    // A stop may be the first command of all, in which case the native object is created for it.
    DesktopCoreVpnApi* api = co_await nativeVpnApi_();
    const NativeVpnCommandResult result = co_await api->stopVpn();
    co_return result;
  } catch (...) {
    failure = currentFailureDetails();
  }
  co_return DesktopCoreVpnApi::facadeCommandFailed(failure);
}

// A failure to ask is reported as a failed command, in the same form as for start and stop.
QCoro::Task<NativeVpnCommandResult> AppHostApi::readVpnStatus() {
  std::string failure;
  try {
    DesktopCoreVpnApi* api = co_await nativeVpnApi_();
    const NativeVpnCommandResult result = co_await api->readVpnStatus();
    co_return result;
  } catch (...) {
    failure = currentFailureDetails();
  }
  co_return DesktopCoreVpnApi::facadeCommandFailed(failure);
}

// There is no command result to carry a failure here, so one from the setup or from the native
// object is thrown to the caller.
QCoro::Task<void> AppHostApi::observeVpnStatus() {
  DesktopCoreVpnApi* api = co_await nativeVpnApi_();
  co_await api->observeVpnStatus();
}

void AppHostApi::disposeVpnStatus() {
  // Does not create the native object just to dispose of it: without one, no observation was
  // started through this facade.
  if (vpnApi_) vpnApi_->disposeVpnStatus();
}

QCoro::Task<PlatformPermissionResult> AppHostApi::requestPlatformPermission() {
  // No permission is asked for: the fixed answer tells callers that they can go on without a
  // prompt.
  co_return PlatformPermissionResult{PlatformPermissionKind::none, PlatformPermissionState::notRequired, std::nullopt};
}

QCoro::Task<std::vector<AndroidAppInfo>> AppHostApi::getInstalledApps() { co_return std::vector<AndroidAppInfo>{}; }

QCoro::Task<std::optional<QByteArray>> AppHostApi::getAppIcon(std::string) { co_return std::nullopt; }

QCoro::Task<AppleVpnCapabilities> AppHostApi::appleVpnCapabilities() {
  // A local of the coroutine, so it lives in the coroutine's frame until the awaited call has
  // finished.
  BridgeHostApi host;
  const AppleVpnCapabilities capabilities = co_await host.appleVpnCapabilities();
  co_return capabilities;
}

}  // namespace tovik
