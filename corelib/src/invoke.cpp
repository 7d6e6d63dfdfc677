/*
 * Answers one JSON request with one JSON reply, {"success", "data", "error"}. A request first goes
 * to a reader for the plain text-carrying forms; what it declines is parsed as a document, checked
 * and dispatched by method name. Methods report failure by throwing, and replyTo turns the
 * exception into a failed reply. The two entry points differ only in how they hand over the reply,
 * and both fall back to a fixed text when even that fails.
 */
#include "invoke.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "age_decrypt.h"
#include "config_validator.h"
#include "convert_request_reader.h"
#include "core_error.h"
#include "free_ports.h"
#include "geo_data_counter.h"
#include "json_input.h"
#include "json_writer.h"
#include "ping_batch.h"
#include "subscription_text.h"
#include "text_buffer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <new>
#include <optional>

namespace tovik::corelib {

namespace {

// Null data leaves the "data" member out altogether, while "error" is present even on success, as
// an empty text.
Json reply(bool success, const Json& data, const std::string& error) {
  Json out{{"success", success}};
  if (!data.is_null()) out["data"] = data;
  out["error"] = error;
  return out;
}

std::string requiredString(const Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end() || it->is_null()) throw CoreError(std::string("payload has no \"") + key + "\"");
  if (!it->is_string()) throw CoreError(std::string("payload member \"") + key + "\" must be text");
  return it->get<std::string>();
}

// Accepts fractions too and cuts them toward zero: 2.9 gives 2 and -2.9 gives -2. Floating values
// must be finite and below 9e15 in size, where a double still holds whole numbers exactly and the
// cast cannot overflow.
long long integerValue(const Json& value, const std::string& what) {
  // An unsigned value beyond the signed range would read as a negative number.
  if (value.is_number_unsigned() && value.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)) {
    throw CoreError(what + " must be a number");
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && std::fabs(d) < 9e15) return static_cast<long long>(std::trunc(d));
  }
  throw CoreError(what + " must be a number");
}

std::optional<std::string> ageKeyOf(const Json& payload) {
  auto it = payload.find("age");
  if (it == payload.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) throw CoreError("payload member \"age\" must be an object");
  std::string key = requiredString(*it, "secretKey");
  // A key of white space alone counts as no key, the same rule as in the request reader, so both
  // routes treat it alike. Any other key is returned untrimmed.
  if (key.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  return key;
}

Json getFreePorts(const Json& payload) {
  auto it = payload.find("count");
  if (it == payload.end() || it->is_null()) throw CoreError("payload has no \"count\"");
  long long count = integerValue(*it, "\"count\"");
  std::vector<int> exclude;
  if (auto ex = payload.find("excludePorts"); ex != payload.end() && !ex->is_null()) {
    if (!ex->is_array()) throw CoreError("\"excludePorts\" must be a list");
    for (const auto& port : *ex) exclude.push_back(static_cast<int>(integerValue(port, "\"excludePorts\" entries")));
  }
  // Checked while the count is still a long long: narrowed first, 4294967297 would turn into 1 and
  // pass.
  if (count < 1 || count > 1024) throw CoreError("\"count\" must be between 1 and 1024");
  return Json{{"ports", findFreePorts(static_cast<int>(count), exclude)}};
}

Json pingBatchMethod(const Json& payload) {
  auto configs = payload.find("configs");
  if (configs == payload.end() || !configs->is_array()) throw CoreError("payload member \"configs\" must be a list");
  std::vector<std::string> texts;
  for (const auto& item : *configs) {
    if (!item.is_object()) throw CoreError("\"configs\" entries must be objects");
    // Every entry is checked before any measuring starts, so one bad entry fails the whole batch.
    texts.push_back(requiredString(item, "xrayJson"));
  }
  auto timeout = payload.find("timeout");
  if (timeout == payload.end() || timeout->is_null()) throw CoreError("payload has no \"timeout\"");
  long long seconds = integerValue(*timeout, "\"timeout\"");
  requiredString(payload, "url");  // the probe address; this core measures the server hop only
  // An out-of-range timeout is adjusted, not refused: 0 becomes 1 and 300 becomes 60.
  return Json{{"results", pingBatch(texts, static_cast<int>(std::clamp<long long>(seconds, 1, 60)))}};
}

using Method = std::function<Json(const Json& payload)>;

// Built once, on the first call. The entry for share-link conversion only makes the name known,
// because answer handles that method before it would call the table; testXray has no entry and is
// likewise handled there.
const std::map<std::string, Method>& methods() {
  static const std::map<std::string, Method> table = {
      {"getFreePorts", getFreePorts},
      // Its reply is written by conversionReply.
      {"convertShareLinksToXrayJson", [](const Json&) -> Json { return Json(); }},
      {"decodeSubscriptionText",
       [](const Json& p) {
         return Json{{"text", decodeSubscriptionText(requiredString(p, "text"), ageKeyOf(p))}};
       }},
      {"convertXrayJsonToShareLinks",
       [](const Json& p) {
         return Json{{"links", convertXrayJsonToLinks(requiredString(p, "xrayJson"))}};
       }},
      {"generateAgeKeyPair",
       [](const Json&) {
         AgeKeyPair pair = generateAgeKeyPair();
         return Json{{"publicKey", pair.publicKey}, {"secretKey", pair.secretKey}};
       }},
      {"countGeoData",
       [](const Json& p) {
         countGeoDataFile(requiredString(p, "name"), requiredString(p, "geoType"), requiredString(p, "datDir"));
         return Json();
       }},
      {"pingBatch", pingBatchMethod},
      {"runXray",
       [](const Json&) -> Json {
         throw CoreError("runXray is not available in this core library; the core executable runs configurations");
       }},
      {"stopXray",
       [](const Json&) -> Json {
         throw CoreError("stopXray is not available in this core library; the core executable runs configurations");
       }},
      {"xrayVersion",
       [](const Json&) {
         return Json{{"version", kCoreVersion}};
       }},
  };
  return table;
}

// The reply of a successful conversion, written as it is made: a document of thousands of
// outbounds cost more to build, copy and free than the conversion itself.
// textIsUtf8: the request reader has checked the text.
TextBuffer conversionReply(std::string_view text, const std::optional<std::string>& ageSecretKey,
                           bool textIsUtf8 = false) {
  // The opening and closing pieces are fixed text around the outbounds value, so
  // appendShareTextOutbounds must append exactly one JSON value. If it throws, the partial buffer
  // is dropped and replyTo builds a failed reply instead.
  TextBuffer out(R"({"success":true,"data":{"outbounds":)");
  appendShareTextOutbounds(text, ageSecretKey, out, textIsUtf8);
  out.append(R"(},"error":""})");
  return out;
}

// The reply of a successful decoding, written as compactJson writes it: the decoded body is
// megabytes of text that a document would copy twice before escaping it.
TextBuffer decodingReply(std::string_view text, const std::optional<std::string>& ageSecretKey, bool textIsUtf8) {
  const PlainSubscriptionText plain = plainSubscriptionText(text, ageSecretKey, textIsUtf8);
  const std::string_view decoded = plain.text();
  TextBuffer out;
  {
    JsonWriter w(out, decoded.size() + decoded.size() / 16 + 64);
    w.beginObject();
    w.member("success", true);
    w.key("data");
    w.beginObject();
    w.key("text");
    // The flag that came with the decoded text picks the writer call, since decoding can yield
    // bytes that are not UTF-8 even when the request was.
    if (plain.utf8) {
      w.utf8String(decoded);
    } else {
      w.string(decoded);
    }
    w.endObject();
    w.member("error", "");
    w.endObject();
    w.flush();
  }
  return out;
}

// The reply's text (before the size check).
TextBuffer answer(std::string_view request) {
  // Refused before any parsing, so the cost of an oversized request stays small.
  if (request.size() > kMaxEnvelopeBytes) throw CoreError("request exceeds the 16 MiB size limit");
  TextMethod simple{};
  std::string_view text;
  // The text may be a view into this string, so it has to live until the reply has been built.
  std::string unescaped;
  std::optional<std::string> ageSecretKey;
  // False means only that the plain form did not match. The outputs may be partly filled by then;
  // the code below ignores them and starts again from the request.
  if (readSimpleTextRequest(request, simple, text, unescaped, ageSecretKey)) {
    switch (simple) {
      // The reader has found the text to be UTF-8.
      case TextMethod::decodeSubscriptionText: return decodingReply(text, ageSecretKey, true);
      case TextMethod::convertShareLinksToXrayJson: return conversionReply(text, ageSecretKey, true);
      case TextMethod::convertXrayJsonToShareLinks:
        return TextBuffer(compactJson(reply(true, Json{{"links", convertXrayJsonToLinks(text)}}, "")));
      case TextMethod::testXray: {
        const std::string error = validateXrayConfigText(text);
        return TextBuffer(compactJson(reply(error.empty(), Json(), error)));
      }
    }
  }
  Json envelope = parseInputJson(request, "invalid request JSON");
  if (!envelope.is_object()) throw CoreError("request must be a JSON object");
  // A missing or null version is accepted. A number goes through integerValue, so 3.0 counts as 3.
  if (auto version = envelope.find("apiVersion"); version != envelope.end() && !version->is_null()) {
    if (!version->is_number() || integerValue(*version, "\"apiVersion\"") != kApiVersion) {
      throw CoreError("unsupported apiVersion; this core library speaks version 3");
    }
  }
  auto method = envelope.find("method");
  if (method == envelope.end() || !method->is_string()) throw CoreError("request has no method");
  const std::string name = method->get<std::string>();
  auto found = methods().find(name);
  // testXray passes without a table entry, which leaves found at end(). Its branch below must
  // therefore return before found->second is used.
  if (found == methods().end() && name != "testXray") throw CoreError("unknown method \"" + name + "\"");
  // A missing or null payload becomes an empty object, so a method that needs a member reports
  // that member as missing.
  Json payload = Json::object();
  if (auto p = envelope.find("payload"); p != envelope.end() && !p->is_null()) {
    if (!p->is_object()) throw CoreError("payload must be a JSON object");
    payload = *p;
  }
  if (name == "convertShareLinksToXrayJson") {
    const std::string text = requiredString(payload, "text");
    return conversionReply(text, ageKeyOf(payload));
  }
  if (name == "testXray") {
    // A configuration the validator rejects is a failed reply carrying its message.
    const std::string error = validateXrayConfigText(requiredString(payload, "xrayJson"));
    // A rejected configuration is not an exception: the validator's message goes into "error", and
    // an empty message means success.
    return TextBuffer(compactJson(reply(error.empty(), Json(), error)));
  }
  // A method that returns null, such as countGeoData, gives a successful reply without "data".
  return TextBuffer(compactJson(reply(true, found->second(payload), "")));
}

// Every failure that is an exception of the standard library becomes a failed reply; only a
// failure to write that reply, or something thrown that is not a standard exception, leaves.
TextBuffer replyTo(std::string_view request) {
  try {
    TextBuffer text = answer(request);
    // An oversized reply is replaced whole by a short failure, since cut JSON could not be parsed.
    if (text.size() > kMaxEnvelopeBytes) {
      return TextBuffer(compactJson(reply(false, Json(), "response exceeds the 16 MiB size limit")));
    }
    return text;
  } catch (const CoreError& error) {
    // CoreError must be caught before std::exception, its base: its message goes out unchanged,
    // while other exceptions get the "internal error: " prefix.
    return TextBuffer(compactJson(reply(false, Json(), error.what())));
  } catch (const std::bad_alloc&) {
    // The large buffers of answer are already released by unwinding here, which leaves memory for
    // this short reply.
    return TextBuffer(compactJson(reply(false, Json(), "out of memory")));
  } catch (const std::exception& error) {
    return TextBuffer(compactJson(reply(false, Json(), std::string("internal error: ") + error.what())));
  }
}

// A ready-made text, so the last fallback needs no JSON document or writer.
constexpr std::string_view kLastResortReply = R"({"success":false,"error":"internal error"})";

}  // namespace

std::string invoke(std::string_view request) noexcept {
  try {
    const TextBuffer text = replyTo(request);
    return std::string(text.view());
  } catch (...) {
    return std::string(kLastResortReply);
  }
}

// The caller takes ownership of the returned text. The fallback buffer comes from malloc and ends
// with a NUL byte, and the result is null if even that allocation fails, so callers must check for
// it.
char* invokeAsCText(std::string_view request) noexcept {
  try {
    return replyTo(request).release();
  } catch (...) {
    char* out = static_cast<char*>(std::malloc(kLastResortReply.size() + 1));
    if (out != nullptr) {
      std::memcpy(out, kLastResortReply.data(), kLastResortReply.size());
      out[kLastResortReply.size()] = '\0';
    }
    return out;
  }
}

}  // namespace tovik::corelib
