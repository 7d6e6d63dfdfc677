/*
 * After the user agrees, the subscription, its server rows and the device id are gathered into one
 * indented JSON text. The question comes before anything is read, because the text holds the
 * subscription's URL, the device id and the servers' stored data. Optional values that are absent
 * are written as null, so their keys are present in every export.
 */
#include "service/servers/subscription/subscription_debug_export.h"

#include "core/db/core_config_dao.h"
#include "core/errors/errors.h"
#include "core/tools/json.h"
#include "core/tools/json_tool.h"

namespace tovik {
namespace {

// A local date-time without zone designator, with milliseconds.
std::string isoText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
}

// Text has to become a UTF-8 std::string before it can be a JSON value, while other types go in as
// they are. The constexpr test compiles only the branch that fits T.
template <typename T>
Json orNull(const std::optional<T>& value) {
  if (!value) return nullptr;
  if constexpr (std::is_same_v<T, QString>) {
    return value->toStdString();
  } else {
    return *value;
  }
}

// Stored data that is Base64 of JSON is written as a nested value, so the export can be read
// directly. Data that fails to decode with a FormatError is written as the stored string, and one
// odd row does not end the export.
Json dataValue(const std::optional<QString>& data) {
  if (!data || data->isEmpty()) return nullptr;
  try {
    return JsonTool::decodeBase64ToJson(data->toStdString());
  } catch (const FormatError&) {
    return data->toStdString();
  }
}

}  // namespace

SubscriptionDebugExport::SubscriptionDebugExport(SqlExecutor& db, std::function<QCoro::Task<QString>()> deviceId)
    : db_(db), deviceId_(std::move(deviceId)) {}

QCoro::Task<std::optional<QString>> SubscriptionDebugExport::exportConfirmed(SubscriptionData row,
                                                                             const AppLocalizations& l10n,
                                                                             Confirm confirm) {
  // Both texts are taken before the first wait, so l10n is not used after the coroutine has been
  // suspended.
  const QString question = l10n.subscriptionDebugExportQuestion();
  const QString warning = l10n.subscriptionDebugExportWarning();
  // A missing callback counts as a refusal, and the caller gets the same empty result as when the
  // user says no.
  if (!confirm) co_return std::nullopt;
  const bool confirmed = co_await confirm(question, warning);
  if (!confirmed) co_return std::nullopt;
  QString text = co_await document_(std::move(row));
  co_return text;
}

// The row is taken by value, so the coroutine owns it across the two waits below.
QCoro::Task<QString> SubscriptionDebugExport::document_(SubscriptionData row) {
  CoreConfigDao configs(db_);
  const std::vector<CoreConfigData> rows = co_await configs.allRowsBySubId(row.id);
  const QString hwid = co_await deviceId_();

  Json plan = Json::object();
  plan["uploadBytes"] = orNull(row.uploadBytes);
  plan["downloadBytes"] = orNull(row.downloadBytes);
  plan["totalBytes"] = orNull(row.totalBytes);
  plan["expireTimestamp"] = orNull(row.expireTimestamp);
  // isoText needs an actual time, so the absent case is handled here and not through orNull.
  plan["userInfoUpdatedAt"] = row.userInfoUpdatedAt ? Json(isoText(*row.userInfoUpdatedAt)) : Json(nullptr);

  Json source = Json::object();
  source["id"] = row.id;
  source["name"] = row.name.toStdString();
  source["url"] = row.url.toStdString();
  source["panel"] = row.panel.toStdString();
  source["mode"] = row.mode.toStdString();
  // The key itself is never written; an unreadable stored key is still a stored key.
  source["ageKeyPair"] = row.ageSecretKey.has_value() || row.ageSecretKeyUnreadable;
  source["agePublicKey"] = orNull(row.agePublicKey);
  source["hwidEnabled"] = row.hwidEnabled;
  source["hwid"] = hwid.toStdString();
  source["timestamp"] = isoText(row.timestamp);
  source["profileTitle"] = orNull(row.profileTitle);
  source["supportUrl"] = orNull(row.supportUrl);
  source["announce"] = orNull(row.announce);
  source["plan"] = std::move(plan);

  Json list = Json::array();
  // The list keeps the order in which the query returned the rows.
  for (const CoreConfigData& config : rows) {
    Json item = Json::object();
    item["id"] = config.id;
    item["type"] = config.type.toStdString();
    item["name"] = config.name.toStdString();
    item["favorite"] = config.favorite;
    item["delay"] = config.delay;
    item["manualGroupId"] = orNull(config.manualGroupId);
    item["manualSortOrder"] = config.manualSortOrder;
    item["data"] = dataValue(config.data);
    list.push_back(std::move(item));
  }

  Json document = Json::object();
  // The time is taken after both waits, so it marks when the text was put together and not when
  // the user was asked.
  document["exportedAt"] = isoText(QDateTime::currentDateTime());
  document["source"] = std::move(source);
  document["configs"] = std::move(list);
  co_return QString::fromStdString(writeJsonIndented(document));
}

}  // namespace tovik
