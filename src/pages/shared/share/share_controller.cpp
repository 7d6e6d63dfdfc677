#include "pages/shared/share/share_controller.h"

#include <QPointer>
#include <QUrl>

#include "core/db/core_config_dao.h"
#include "core/db/core_config_type.h"
#include "core/db/subscription_dao.h"
#include "core/tools/file_tool.h"
#include "pages/shared/share/qr_code_image.h"
#include "service/connect/compiler/vpn_config_adapter.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/settings/app_localizations_no_context.h"
#include "service/shared/failure/app_failure_message.h"
#include "service/shared/share/standard_outbound_share_service.h"

namespace tovik {
namespace {

// The stored data of a raw or provider-managed row as the text to share, or nothing.
std::optional<QString> configurationText(const CoreConfigData& row, CoreConfigType type) {
  try {
    const QString data = row.data.value_or(QString()).trimmed();
    if (data.isEmpty()) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const QString text = QString::fromUtf8(*decoded);
    if (type == CoreConfigType::raw) return text;
    Json configuration = RemnawaveAdapter::adapt(parseJsonObject(text.toStdString()));
    configuration["name"] = row.name.toStdString();
    return QString::fromStdString(writeJsonIndented(configuration));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

ShareController::ShareController(SqlExecutor& database, SharePageParams params, Dependencies dependencies,
                                 QObject* parent)
    : PageCubit<SharePageState>(SharePageState{}, parent), db_(database), params_(params), deps_(std::move(dependencies)) {
  if (!deps_.encodeQr) deps_.encodeQr = encodeQrCode;
  if (!deps_.encodeOutbound) {
    auto service = std::make_shared<StandardOutboundShareService>();
    deps_.encodeOutbound = [service](Json outbound) { return service->encode(std::move(outbound)); };
  }
  if (!deps_.saveFile) {
    deps_.saveFile = [](QByteArray bytes, QString name) -> QCoro::Task<bool> {
      const FileTool files;
      co_return co_await files.saveData(std::move(bytes), std::move(name));
    };
  }
  if (!deps_.toast) deps_.toast = [](const QString&) {};
  if (!deps_.texts) deps_.texts = appLocalizationsNoContext();
  initialize();  // runs on; results after closing are dropped by emitState
}

void ShareController::update(const std::function<void(SharePageState&)>& change) {
  SharePageState next = state();
  change(next);
  emitState(std::move(next));
}

QString ShareController::qrFileName(const QString& name) {
  QString safe = name.trimmed();
  for (QChar& c : safe) {
    if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c)) c = QLatin1Char('_');
  }
  return safe + QStringLiteral(".png");
}

QCoro::Task<void> ShareController::initialize() {
  const QPointer<ShareController> self(this);
  std::exception_ptr error;
  try {
    if (params_.type == ShareType::subscription) {
      co_await querySubscription();
    } else {
      co_await queryConfig();
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error) finishLinkError(error);
  update([](SharePageState& s) { s.loading = false; });
}

QCoro::Task<void> ShareController::querySubscription() {
  const QPointer<ShareController> self(this);
  std::optional<SubscriptionData> row;
  if (params_.id != 0) row = co_await SubscriptionDao(db_).searchRow(params_.id);
  if (!self) co_return;
  if (!row) {
    finishLinkError(nullptr);
    co_return;
  }
  QString text = row->url;
  const QUrl url(row->url, QUrl::StrictMode);
  if (url.isValid() && url.fragment().isEmpty()) {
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
  const QPointer<ShareController> self(this);
  std::optional<CoreConfigData> row;
  if (params_.id != 0) row = co_await CoreConfigDao(db_).searchRow(params_.id);
  if (!self) co_return;
  const std::optional<CoreConfigType> type = row ? coreConfigTypeFromString(row->type) : std::nullopt;
  if (!row || !type) {
    finishLinkError(nullptr);
    co_return;
  }
  const QString rowName = row->name;
  update([&](SharePageState& s) {
    s.name = rowName;
    s.supportsOriginal = *type == CoreConfigType::outbound;
  });
  if (*type == CoreConfigType::outbound) {
    const Json outbound = readOutboundFromDbData(row->data, row->name);
    if (outbound.value("protocol", Json()) == "wireguard") update([](SharePageState& s) { s.supportsOriginal = false; });
    const std::string text = co_await deps_.encodeOutbound(outbound);
    if (!self) co_return;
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
  const AppLocalizations& texts = *deps_.texts;
  const QString message =
      appFailureMessage(texts, error, texts.sharePageLink() + QStringLiteral(": ") + texts.resultFailed());
  update([&](SharePageState& s) { s.linkError = message; });
}

void ShareController::toggleQr() {
  ++qrGeneration_;
  update([](SharePageState& s) {
    s.qrExpanded = !s.qrExpanded;
    s.qrCode.reset();
    s.qrError.clear();
  });
  if (state().qrExpanded) generateQr();
}

QCoro::Task<void> ShareController::generateQr() {
  const QPointer<ShareController> self(this);
  const QString link = state().link;
  if (link.isEmpty()) co_return;
  const std::uint64_t generation = ++qrGeneration_;
  std::optional<QByteArray> image;
  std::exception_ptr error;
  try {
    image = co_await deps_.encodeQr(link);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || !isPageActive() || generation != qrGeneration_ || !state().qrExpanded || state().link != link) co_return;
  const AppLocalizations& texts = *deps_.texts;
  const QString failure =
      image ? QString() : appFailureMessage(texts, error, texts.sharePageQRCode() + QStringLiteral(": ") + texts.resultFailed());
  update([&](SharePageState& s) {
    s.qrCode = image;
    s.qrError = failure;
  });
}

QCoro::Task<void> ShareController::saveQr() {
  const QPointer<ShareController> self(this);
  if (!state().qrCode || state().savingQr) co_return;
  update([](SharePageState& s) { s.savingQr = true; });
  const AppLocalizations& texts = *deps_.texts;
  std::exception_ptr error;
  bool saved = false;
  try {
    saved = co_await deps_.saveFile(*state().qrCode, qrFileName(state().name));
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (isPageActive()) {
    if (error) {
      deps_.toast(appFailureMessage(texts, error, texts.actionResult(texts.sharePageSaveQRCode(), texts.resultFailed())));
    } else if (saved) {
      deps_.toast(texts.actionResult(texts.sharePageSaveQRCode(), texts.resultSuccess()));
    }
  }
  update([](SharePageState& s) { s.savingQr = false; });
}

}  // namespace tovik
