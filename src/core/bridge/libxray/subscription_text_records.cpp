/*
 * Carries the records of subscription and share-link calls to and from JSON. Both requests have
 * the same form, a required text and an optional age object, so they share one reader for the key
 * and one writer for the whole.
 */
#include "core/bridge/libxray/subscription_text_records.h"

#include "core/bridge/libxray/record_fields.h"

namespace tovik {

namespace {

// The age object may be absent, but once present it must hold a secretKey: "age": {} fails the
// read instead of counting as no key.
std::optional<AgeDecryptConfig> readAge(const Json& json) {
  const auto age = json_fields::optObject(json, "age");
  if (!age) return std::nullopt;
  return AgeDecryptConfig::fromJson(*age);
}

Json textWithAge(const std::string& text, const std::optional<AgeDecryptConfig>& age) {
  Json json = Json::object();
  json["text"] = text;
  // Without a key the member is left out, so the request reads back with age still empty.
  if (age) json["age"] = age->toJson();
  return json;
}

}  // namespace

AgeDecryptConfig AgeDecryptConfig::fromJson(const Json& json) {
  return {libxray_fields::requiredString(json, "secretKey")};
}

Json AgeDecryptConfig::toJson() const { return Json{{"secretKey", secretKey}}; }

DecodeSubscriptionTextRequest DecodeSubscriptionTextRequest::fromJson(const Json& json) {
  return {libxray_fields::requiredString(json, "text"), readAge(json)};
}

Json DecodeSubscriptionTextRequest::toJson() const { return textWithAge(text, age); }

ConvertShareLinksToXrayJsonRequest ConvertShareLinksToXrayJsonRequest::fromJson(const Json& json) {
  return {libxray_fields::requiredString(json, "text"), readAge(json)};
}

Json ConvertShareLinksToXrayJsonRequest::toJson() const { return textWithAge(text, age); }

DecodeSubscriptionTextResponse DecodeSubscriptionTextResponse::fromJson(const Json& json) {
  return {libxray_fields::requiredString(json, "text")};
}

Json DecodeSubscriptionTextResponse::toJson() const { return Json{{"text", text}}; }

}  // namespace tovik
