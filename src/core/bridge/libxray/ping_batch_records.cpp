/*
 * Carries the pingBatch payload and result to and from JSON. Two templates handle the lists for
 * both directions and leave each element to its record's own fromJson or toJson, so a fault in one
 * element fails the whole read. Order is kept both ways, which is what ties a result to its
 * configuration.
 */
#include "core/bridge/libxray/ping_batch_records.h"

#include "core/bridge/libxray/record_fields.h"

namespace tovik {

namespace {

// A list member whose every element must be an object read by Record::fromJson.
template <typename Record>
std::optional<std::vector<Record>> optRecordList(const Json& json, const char* key) {
  // An absent list gives nullopt and [] gives an empty vector; the callers rely on this
  // difference.
  const auto list = json_fields::optArray(json, key);
  if (!list) return std::nullopt;
  std::vector<Record> records;
  records.reserve(list->size());
  for (const Json& element : *list) {
    // Checked before the element's own reader runs, so that the failure names the list's key.
    if (!element.is_object()) json_fields::wrongType(key, "a list of objects");
    records.push_back(Record::fromJson(element));
  }
  return records;
}

template <typename Record>
Json recordList(const std::vector<Record>& records) {
  Json list = Json::array();
  for (const Record& record : records) list.push_back(record.toJson());
  return list;
}

}  // namespace

PingBatchItemRequest PingBatchItemRequest::fromJson(const Json& json) {
  return {libxray_fields::requiredString(json, "xrayJson")};
}

Json PingBatchItemRequest::toJson() const { return Json{{"xrayJson", xrayJson}}; }

PingBatchRequest PingBatchRequest::fromJson(const Json& json) {
  PingBatchRequest request;
  // The request turns an absent list into a failure, but an empty one passes: "configs": [] reads
  // as no configurations.
  request.configs = libxray_fields::required(optRecordList<PingBatchItemRequest>(json, "configs"), "configs");
  request.timeout = libxray_fields::requiredInt(json, "timeout");
  request.url = libxray_fields::requiredString(json, "url");
  return request;
}

Json PingBatchRequest::toJson() const {
  Json json = Json::object();
  json["configs"] = recordList(configs);
  json["timeout"] = timeout;
  json["url"] = url;
  return json;
}

PingBatchItemResponse PingBatchItemResponse::fromJson(const Json& json) {
  // No member is required, so {} is a valid result with nothing set; a reader must test each
  // member before use.
  return {json_fields::optBool(json, "success"), json_fields::optInt(json, "delay"),
          json_fields::optString(json, "error")};
}

Json PingBatchItemResponse::toJson() const {
  Json json = Json::object();
  json_fields::putIf(json, "success", success);
  json_fields::putIf(json, "delay", delay);
  json_fields::putIf(json, "error", error);
  return json;
}

PingBatchResponse PingBatchResponse::fromJson(const Json& json) {
  return {optRecordList<PingBatchItemResponse>(json, "results")};
}

Json PingBatchResponse::toJson() const {
  Json json = Json::object();
  // Left out when empty, so that a response without results reads back as one without, not as an
  // empty list.
  if (results) json["results"] = recordList(*results);
  return json;
}

}  // namespace tovik
