/*
 * Turns a subscription address into rows ready to store, or into a failure code with the cause
 * where one is kept. loadRows wraps readSubscription in the event bus's download tracking;
 * readSubscription runs loadResponse_ once, or twice when a panel answered with share text. Each
 * run downloads, checks the device-limit headers, takes user information and metadata, then has
 * the reader make rows and resolveLogo_ supply the logo. The coroutines reach deps_ through this,
 * so the object must outlive every load it started.
 */
#include "service/servers/subscription/subscription_download.h"

#include <QDebug>
#include <QUrl>

#include "core/bridge/libxray/libxray_invoke_exception.h"
#include "core/errors/exception_type_name.h"
#include "core/errors/failure_details.h"
#include "core/network/net_client.h"
#include "core/preferences/preferences_key.h"
#include "service/servers/branding/subscription_brand.h"
#include "service/servers/subscription/subscription_messages.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {
namespace {

// A header may be sent more than once, so one matching value is enough. " TRUE " counts after
// trimming and lowering; "1" or "yes" does not.
bool isTrue(const QStringList& values) {
  for (const QString& value : values) {
    if (value.trimmed().toLower() == QStringLiteral("true")) return true;
  }
  return false;
}

}  // namespace

SubscriptionDownload::SubscriptionDownload() : SubscriptionDownload(Dependencies{}) {}

// Fills the empty dependencies once, so the loads can call client, deviceId and now without
// checking them. cancel stays empty unless the caller set it.
SubscriptionDownload::SubscriptionDownload(Dependencies dependencies) : deps_(std::move(dependencies)) {
  if (!deps_.client) deps_.client = &NetClient::instance();
  if (!deps_.deviceId) {
    deps_.deviceId = []() { return PreferencesKey::instance().readOrCreateHwid(); };
  }
  if (!deps_.now) deps_.now = [] { return QDateTime::currentDateTime(); };
}

QCoro::Task<SubscriptionLoadResult> SubscriptionDownload::loadRows(SubscriptionInput input) {
  AppEventBus* bus = AppEventBus::instance();
  if (!bus) co_return co_await readSubscription(std::move(input));
  // A plain lambda, not a coroutine: it copies input into readSubscription's own parameter, so the
  // task does not depend on the lambda's captures after the call.
  auto start = [this, input]() { return readSubscription(input); };
  co_return co_await bus->trackDownload(std::move(start));
}

QCoro::Task<SubscriptionLoadResult> SubscriptionDownload::readSubscription(SubscriptionInput input) {
  // Half a key pair ends the load before any request is made.
  if (input.hasIncompleteAgeKeyPair())
    co_return SubscriptionLoadResult::failure(SubscriptionUpdateResult::invalidAgeSecretKey);
  SubscriptionLoadResult first = co_await loadResponse_(input);
  const QString jsonUrl = jsonSubscriptionUrl(input.url);
  // An input without a mode passes this test too; only an explicit appManaged request accepts
  // share text straight away. When the address already ends with "/json" a second request would
  // repeat the first, so it is skipped.
  if (first.convertedToOrdinary && input.mode != SubscriptionMode::appManaged && jsonUrl != input.url) {
    SubscriptionLoadResult second = co_await loadResponse_(input, jsonUrl);
    // The second answer wins only if it is usable and provider managed. Otherwise the first one
    // stands, so a panel without a JSON address still yields its share text rows.
    if (second.hasUsableRows() && second.mode == SubscriptionMode::providerManaged) co_return second;
  }
  co_return first;
}

QString SubscriptionDownload::jsonSubscriptionUrl(const QString& url) {
  QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid()) return url;
  // Path and result stay percent-encoded, so an escaped slash is not taken for a separator.
  // "/sub/a%2Fb/?x=1" becomes "/sub/a%2Fb/json?x=1", with the query kept.
  QString path = parsed.path(QUrl::FullyEncoded);
  if (path.endsWith(QStringLiteral("/json"))) return url;
  if (path.endsWith(u'/')) path.chop(1);
  parsed.setPath(path + QStringLiteral("/json"), QUrl::TolerantMode);
  return parsed.toString(QUrl::FullyEncoded);
}

std::optional<SubscriptionUpdateResult> SubscriptionDownload::hwidErrorStatus(const HttpHeaderMap& headers) {
  // The order decides when several headers are true: not supported comes before the device
  // maximum, and that before the general limit.
  if (isTrue(headers.values(QStringLiteral("x-hwid-not-supported")))) return SubscriptionUpdateResult::hwidRequired;
  if (isTrue(headers.values(QStringLiteral("x-hwid-max-devices-reached")))) {
    return SubscriptionUpdateResult::hwidLimitReached;
  }
  if (isTrue(headers.values(QStringLiteral("x-hwid-limit")))) return SubscriptionUpdateResult::hwidRejected;
  return std::nullopt;
}

// Matches the core library's messages by their exact text, so these strings must stay equal to
// what the core reports. A message that differs by one character falls through to invalidContent.
SubscriptionUpdateResult SubscriptionDownload::ageErrorStatus(const std::string& coreMessage) {
  if (coreMessage == "invalid or unsupported age secret key") return SubscriptionUpdateResult::invalidAgeSecretKey;
  if (coreMessage == "missing age secret key") return SubscriptionUpdateResult::missingAgeSecretKey;
  if (coreMessage == "unable to decrypt age subscription" || coreMessage == "malformed age armor") {
    return SubscriptionUpdateResult::decryptFailed;
  }
  if (coreMessage == "decrypted subscription exceeds the 16 MiB size limit") {
    return SubscriptionUpdateResult::contentTooLarge;
  }
  return SubscriptionUpdateResult::invalidContent;
}

// Works in two steps with separate handlers: a failure while downloading becomes downloadFailed,
// one while reading the body becomes a content code. url replaces only the address requested; the
// reader still gets input unchanged.
QCoro::Task<SubscriptionLoadResult> SubscriptionDownload::loadResponse_(SubscriptionInput input,
                                                                        std::optional<QString> url) {
  const QString address = url.value_or(input.url);
  DownloadRequestHeaders headers;
  // The public key goes out only when both keys are present; the secret key is not put into the
  // headers.
  if (auto age = input.normalizedAgeContext()) headers.agePublicKey = age->publicKey;

  QByteArray body;
  std::optional<SubscriptionUserInfo> userInfo;
  std::optional<SubscriptionMeta> meta;
  std::optional<SubscriptionUpdateResult> failedWith;
  std::exception_ptr failure;
  try {
    headers.xHwid = co_await deps_.deviceId();
    // The body stays the bytes received: the reader hands UTF-8 to the core library anyway.
    HttpTextResponse response = co_await deps_.client->getBytesResponse(address, headers, deps_.cancel);
    // A device-limit answer can arrive with a successful status, so it is checked before the body
    // is used, and again for HTTP errors below.
    if (auto code = hwidErrorStatus(response.headers)) co_return SubscriptionLoadResult::failure(*code);
    body = std::move(response.bytes);
    const QStringList infoValues = response.headers.values(QStringLiteral("subscription-userinfo"));
    // Repeated headers are joined into one value before parsing: "upload=1" and "total=5" become
    // "upload=1;total=5".
    if (!infoValues.isEmpty()) userInfo = SubscriptionUserInfo::parse(infoValues.join(u';'), deps_.now());
    // Reads the "#" lines while body still holds the bytes; the reader takes them over further
    // down.
    meta = SubscriptionMeta::merge(SubscriptionMeta::parseHeaders(response.headers),
                                   SubscriptionMeta::parseBody(QByteArrayView(body)));
  } catch (const HttpStatusError& error) {
    failedWith = hwidErrorStatus(error.response().headers);
    // A refusal explained by a device-limit header keeps its own code and no cause. Other HTTP
    // errors keep the exception for the message.
    if (!failedWith) {
      failedWith = SubscriptionUpdateResult::downloadFailed;
      failure = std::current_exception();
    }
  } catch (...) {
    failedWith = SubscriptionUpdateResult::downloadFailed;
    failure = std::current_exception();
  }
  if (failedWith) co_return SubscriptionLoadResult::failure(*failedWith, failure);

  try {
    SubscriptionConfigurationReader reader(deps_.reader);
    SubscriptionConfigurationResult content = co_await reader.read(std::move(body), input);
    std::optional<QString> logoReference = meta ? meta->profileLogo : std::nullopt;
    std::optional<QByteArray> logo = co_await resolveLogo_(logoReference);
    SubscriptionLoadResult load;
    load.mode = content.mode;
    load.convertedToOrdinary = content.convertedToOrdinary;
    load.rows = std::move(content.rows);
    load.userInfo = std::move(userInfo);
    load.meta = std::move(meta);
    load.logo = std::move(logo);
    // count reads both rows and mode, so it comes after they are set. A body that parsed but
    // offers no row of its mode's type is a failure.
    if (load.count() > 0) co_return load;
    co_return SubscriptionLoadResult::failure(SubscriptionUpdateResult::invalidContent);
  } catch (const SubscriptionFormatMismatch&) {
    failedWith = SubscriptionUpdateResult::remnawaveFormatMismatch;
  } catch (const LibXrayInvokeException& error) {
    failedWith = ageErrorStatus(error.message());
    failure = std::current_exception();
  } catch (...) {
    failedWith = SubscriptionUpdateResult::invalidContent;
    failure = std::current_exception();
    // A cancelled load still returns a failure, but it is not logged as a parsing problem.
    if (!isCancellation(failure)) {
      qWarning().noquote() << QStringLiteral("parse subscription failed (%1)\n%2")
                                  .arg(QString::fromStdString(handledExceptionTypeName()),
                                       QString::fromStdString(failureDetails(failure)));
    }
  }
  co_return SubscriptionLoadResult::failure(*failedWith, failure);
}

// An inline "data:" logo is decoded without a request; another reference is downloaded and kept
// only if its bytes are recognised as an image. An unusable logo gives none, and the load
// continues without it.
QCoro::Task<std::optional<QByteArray>> SubscriptionDownload::resolveLogo_(std::optional<QString> reference) {
  if (!reference) co_return std::nullopt;
  if (reference->startsWith(QStringLiteral("data:"))) co_return SubscriptionBrand::decodeLogo(*reference);
  const std::optional<QByteArray> bytes = co_await deps_.client->getBytes(*reference);
  if (!bytes || !SubscriptionBrand::sniffImage(*bytes)) co_return std::nullopt;
  co_return bytes;
}

}  // namespace tovik
