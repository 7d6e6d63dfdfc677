/*
 * Turns a stored row into shareable text and, on request, that text into a QR image, publishing
 * each step through the page state. The constructor launches initialize(), which picks the
 * subscription or the configuration query; both end with either a link or a link error, and
 * loading is cleared after them. toggleQr() starts generateQr(), and a generation counter decides
 * whether a finished image still belongs to what is shown. saveQr() works from the image already
 * in the state.
 */
#include "pages/shared/share/share_controller.h"

#include <QUrl>

#include "core/db/core_config_dao.h"
#include "core/db/core_config_type.h"
#include "core/db/subscription_dao.h"
#include "core/async/launch.h"
#include "pages/shared/share/qr_code_image.h"
#include "service/connect/compiler/vpn_config_adapter.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/failure/app_failure_message.h"
#include "service/shared/share/standard_outbound_share_service.h"

namespace tovik {
namespace {

// The stored data of a raw or provider-managed row as the text to share, or nothing.
std::optional<QString> configurationText(const CoreConfigData& row, CoreConfigType type) {
  // Text that does not parse and a failing adaptation end as "nothing", the same as missing data,
  // and queryConfig() turns that into the link error.
  try {
    const QString data = row.data.value_or(QString()).trimmed();
    if (data.isEmpty()) return std::nullopt;
    // Decoding stops at the first invalid character instead of skipping it, so damaged data gives
    // no text rather than a shortened one.
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const QString text = QString::fromUtf8(*decoded);
    // Raw text is shared exactly as stored; the other types are adapted first and get the row's
    // name in place of any "name" they carry.
    if (type == CoreConfigType::raw) return text;
    Json configuration = RemnawaveAdapter::adapt(parseJsonObject(text.toStdString()));
    configuration["name"] = row.name.toStdString();
    return QString::fromStdString(writeJsonIndented(configuration));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

ShareController::ShareController(SqlExecutor& database, SharePageParams params, PageUi& ui, Dependencies dependencies,
                                 QObject* parent)
    : PageCubit<SharePageState>(SharePageState{}, ui, parent),
      db_(database),
      params_(params),
      deps_(std::move(dependencies)) {
  if (!deps_.encodeQr) deps_.encodeQr = encodeQrCode;
  if (!deps_.encodeOutbound) {
    auto service = std::make_shared<StandardOutboundShareService>();
    deps_.encodeOutbound = [service](Json outbound) { return service->encode(std::move(outbound)); };
  }
  // Comes after the defaults are filled in, because the launched work calls encodeOutbound for an
  // outbound row.
  launch(this, QStringLiteral("Share text"), initialize());
}

QString ShareController::qrFileName(const QString& name) {
  QString safe = name.trimmed();
  // For example, "a/b:c" becomes "a_b_c.png"; control characters below 0x20 are replaced as well.
  for (QChar& c : safe) {
    if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c)) c = QLatin1Char('_');
  }
  return safe + QStringLiteral(".png");
}

QCoro::Task<void> ShareController::initialize() {
  std::exception_ptr error;
  try {
    if (params_.type == ShareType::subscription) {
      co_await querySubscription();
    } else {
      co_await queryConfig();
    }
  } catch (const CancelledError&) {
    throw;  // closed meanwhile: touch nothing
  } catch (...) {
    error = std::current_exception();
  }
  if (error) finishLinkError(error);
  // Reached after success, a missing row and a failure alike, so the page leaves its loading view
  // in each case; a cancelled run has already left by the rethrow.
  update([](SharePageState& s) { s.loading = false; });
}

QCoro::Task<void> ShareController::querySubscription() {
  std::optional<SubscriptionData> row;
  // An id of 0, the default in the parameters, skips the query and is treated like a row that was
  // not found.
  if (params_.id != 0) row = co_await guard(SubscriptionDao(db_).searchRow(params_.id));
  if (!row) {
    finishLinkError(nullptr);
    co_return;
  }
  QString text = row->url;
  const QUrl url(row->url, QUrl::StrictMode);
  // The name travels as the URL's fragment: "My VPN" is appended as "#My%20VPN". A URL that
  // already has a fragment, or that strict parsing rejects, is shared unchanged.
  if (url.isValid() && url.fragment().isEmpty()) {
    // A bare trailing "#" counts as an empty fragment, so it is dropped first to avoid "##" before
    // the name.
    if (text.endsWith('#')) text.chop(1);
    text += '#' + QString::fromLatin1(QUrl::toPercentEncoding(row->name, "!~*'()"));
  }
  const QString name = row->name;
  update([&](SharePageState& s) {
    s.name = name;
    s.link = text;
  });
}

QCoro::Task<void> ShareController::queryConfig() {
  std::optional<CoreConfigData> row;
  if (params_.id != 0) row = co_await guard(CoreConfigDao(db_).searchRow(params_.id));
  // A type string that is not recognised ends in the same link error as a missing row.
  const std::optional<CoreConfigType> type = row ? coreConfigTypeFromString(row->type) : std::nullopt;
  if (!row || !type) {
    finishLinkError(nullptr);
    co_return;
  }
  const QString rowName = row->name;
  // Published before the text is made, so the row's name is in the state even when the encoding
  // below fails.
  update([&](SharePageState& s) {
    s.name = rowName;
    s.supportsOriginal = *type == CoreConfigType::outbound;
  });
  if (*type == CoreConfigType::outbound) {
    const Json outbound = readOutboundFromDbData(row->data, row->name);
    // WireGuard is shared as JSON, not as a link. Clearing this flag makes the page switch to the
    // raw JSON warning and ask before sharing.
    if (outbound.value("protocol", Json()) == "wireguard")
      update([](SharePageState& s) { s.supportsOriginal = false; });
    const std::string text = co_await guard(deps_.encodeOutbound(outbound));
    const QString link = QString::fromStdString(text);
    if (link.trimmed().isEmpty()) {
      finishLinkError(nullptr);
      co_return;
    }
    const QString name = QString::fromStdString(outboundDisplayName(outbound));
    update([&](SharePageState& s) {
      s.name = name;
      s.link = link;
    });
    co_return;
  }
  const std::optional<QString> text = configurationText(*row, *type);
  if (!text) {
    finishLinkError(nullptr);
    co_return;
  }
  update([&](SharePageState& s) { s.link = *text; });
}

void ShareController::finishLinkError(std::exception_ptr error) {
  const AppLocalizations& texts = pageUi()->texts();
  const QString message =
      appFailureMessage(texts, error, texts.sharePageLink() + QStringLiteral(": ") + texts.resultFailed());
  update([&](SharePageState& s) { s.linkError = message; });
}

void ShareController::toggleQr() {
  // Advanced on closing too, so a running request is outdated at once. From 0, opening leads to 1
  // here and 2 in generateQr(); closing makes it 3, and the image of request 2 is then dropped.
  ++qrGeneration_;
  update([](SharePageState& s) {
    s.qrExpanded = !s.qrExpanded;
    // Image and error are both cleared because the page reads "expanded with neither" as still
    // waiting.
    s.qrCode.reset();
    s.qrError.clear();
  });
  if (state().qrExpanded) launch(this, QStringLiteral("QR image"), generateQr());
}

QCoro::Task<void> ShareController::generateQr() {
  const QString link = state().link;
  if (link.isEmpty()) co_return;
  const std::uint64_t generation = ++qrGeneration_;
  std::optional<QByteArray> image;
  std::exception_ptr error;
  try {
    image = co_await guard(deps_.encodeQr(link));
  } catch (const CancelledError&) {
    throw;  // closed meanwhile: touch nothing
  } catch (...) {
    error = std::current_exception();
  }
  // Only the latest request, for the text shown now, is drawn.
  if (generation != qrGeneration_ || !state().qrExpanded || state().link != link) co_return;
  const AppLocalizations& texts = pageUi()->texts();
  const QString failure =
      image ? QString()
            : appFailureMessage(texts, error, texts.sharePageQRCode() + QStringLiteral(": ") + texts.resultFailed());
  update([&](SharePageState& s) {
    s.qrCode = image;
    s.qrError = failure;
  });
}

QCoro::Task<void> ShareController::saveQr() {
  if (!state().qrCode) co_return;
  const AppLocalizations& texts = pageUi()->texts();
  const QString operation = texts.sharePageSaveQRCode();
  // A lambda coroutine reads its captures from the lambda object, so it is held in a named local
  // that lives in this frame until perform() has finished.
  auto save = [this, operation]() -> QCoro::Task<void> {
    SaveFileRequest request{*state().qrCode, qrFileName(state().name)};
    const bool saved = co_await guard(pageUi()->saveFile(std::move(request)));
    if (saved) pageUi()->toast(pageUi()->texts().actionResult(operation, pageUi()->texts().resultSuccess()));
  };
  co_await perform({kSaveQrKey}, save, texts.actionResult(operation, texts.resultFailed()));
}

}  // namespace tovik
