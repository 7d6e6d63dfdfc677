#include "subscription_text.h"

#include "age_decrypt.h"
#include "base64.h"
#include "core_error.h"
#include "json_writer.h"
#include "plain_text.h"
#include "share_link.h"

#include <cctype>
#include <cstring>

namespace tovik::corelib {

namespace {

constexpr std::string_view kAgeBinaryHeader = "age-encryption.org/v1\n";

bool isBase64Symbol(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '-' || c == '_' || c == '=';
}

bool isBase64Body(std::string_view text) {
  bool any = false;
  for (char c : text) {
    if (isAsciiSpace(c)) continue;
    if (!isBase64Symbol(static_cast<unsigned char>(c))) return false;
    any = true;
  }
  return any;
}

// Decoded bytes count as text when they are UTF-8 without control characters other than
// line breaks and tabs; otherwise the body was not Base64 of a link list after all. One pass
// checks both.
bool looksLikeText(std::string_view bytes) {
  for (std::size_t i = printableAsciiPrefix(bytes); i < bytes.size(); i += printableAsciiPrefix(bytes.substr(i))) {
    const auto u = static_cast<unsigned char>(bytes[i]);
    if (u < 0x80) {
      if ((u < 0x20 && u != '\n' && u != '\r' && u != '\t') || u == 0x7F) return false;
      ++i;
      continue;
    }
    const std::size_t length = utf8CharacterLength(bytes.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string requireKey(const std::optional<std::string>& key) {
  if (!key) throw CoreError(kAgeMissingKey);
  return *key;
}

std::string openAge(std::string_view file, const std::optional<std::string>& key) {
  std::string plain = decryptAge(file, requireKey(key));
  if (!isValidUtf8(plain)) throw CoreError(kAgeUnsupported);
  return plain;
}

std::string openBase64(std::string_view text) {
  if (!isBase64Body(text)) return std::string(text);
  auto decoded = decodeBase64(text, true);
  if (decoded && looksLikeText(*decoded)) return *decoded;
  return std::string(text);
}

// Appends to out; returns nothing, since returning the list by value copied it once per member.
void proxyOutboundsOf(const Json& document, Json& out) {
  if (document.is_object() && document.contains("protocol")) {
    if (document["protocol"].is_string() && isProxyProtocol(document["protocol"].get<std::string>())) {
      out.push_back(document);
    }
    return;
  }
  if (document.is_object()) {
    auto outbounds = document.find("outbounds");
    if (outbounds == document.end() || !outbounds->is_array()) {
      throw CoreError("the JSON document has no \"outbounds\" list");
    }
    for (const auto& item : *outbounds) {
      if (!item.is_object()) throw CoreError("\"outbounds\" entries must be objects");
      if (item.contains("protocol") && item["protocol"].is_string() &&
          isProxyProtocol(item["protocol"].get<std::string>())) {
        out.push_back(item);
      }
    }
    return;
  }
  if (document.is_array()) {
    for (const auto& item : document) {
      if (!item.is_object()) throw CoreError("JSON list entries must be objects");
      proxyOutboundsOf(item, out);
    }
    return;
  }
  throw CoreError("the JSON document must be an object or a list");
}

// The position of the first line feed or carriage return at or after i, or the text's length: one
// pass over a line of a few hundred bytes, sixteen or eight bytes at a time.
std::size_t lineBreakAt(std::string_view text, std::size_t i) {
  using namespace plain_text_detail;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  const __m128i ret = _mm_set1_epi8('\r');
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, feed), _mm_cmpeq_epi8(v, ret))) != 0) break;
  }
#endif
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t x = load(text.data() + i);
    if (((equal(x, '\n') | equal(x, '\r')) & kHigh) != 0) break;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') break;
  }
  return i;
}

}  // namespace

PlainSubscriptionText plainSubscriptionText(std::string_view text, const std::optional<std::string>& ageSecretKey,
                                            bool textIsUtf8) {
  PlainSubscriptionText plain;
  const auto take = [&plain](std::string decoded) {
    plain.decoded = std::move(decoded);
    plain.utf8 = true;  // every decoding below keeps only UTF-8 text
    return std::move(plain);
  };
  std::string_view body = trimAsciiSpace(text);
  if (looksLikeAgeFile(body) || body.substr(0, kAgeBinaryHeader.size()) == kAgeBinaryHeader) {
    // The last bytes of a binary file may look like white space: only its start is trimmed.
    return take(openBase64(openAge(text.substr(static_cast<std::size_t>(body.data() - text.data())), ageSecretKey)));
  }
  // Decoding stops at the first byte that is not Base64, so it is tried at once rather than
  // after a pass that only checks the alphabet.
  if (!body.empty()) {
    auto decoded = decodeBase64(body, true);
    if (decoded && decoded->compare(0, kAgeBinaryHeader.size(), kAgeBinaryHeader) == 0) {
      return take(openBase64(openAge(*decoded, ageSecretKey)));
    }
    if (decoded && looksLikeText(*decoded)) return take(std::move(*decoded));
  }
  plain.given = text;
  plain.utf8 = textIsUtf8;
  return plain;
}

std::string decodeSubscriptionText(std::string_view text, const std::optional<std::string>& ageSecretKey) {
  PlainSubscriptionText plain = plainSubscriptionText(text, ageSecretKey, false);
  if (plain.decoded) return std::move(*plain.decoded);
  return std::string(plain.given);
}

Json convertShareText(std::string_view text, const std::optional<std::string>& ageSecretKey) {
  TextBuffer list;
  appendShareTextOutbounds(text, ageSecretKey, list);
  return Json::parse(list.view().begin(), list.view().end());
}

void appendShareTextOutbounds(std::string_view text, const std::optional<std::string>& ageSecretKey, TextBuffer& out,
                              bool textIsUtf8) {
  const PlainSubscriptionText opened = plainSubscriptionText(text, ageSecretKey, textIsUtf8);
  const std::string_view plain = opened.text();
  std::string_view body = trimAsciiSpace(plain);
  if (!body.empty() && (body.front() == '{' || body.front() == '[')) {
    Json outbounds = Json::array();
    proxyOutboundsOf(parseInputJson(body, "invalid JSON"), outbounds);
    out.append(compactJson(outbounds));
    return;
  }
  // One check of the whole body spares each line its own.
  const bool utf8 = opened.utf8 || isValidUtf8(plain);
  // An outbound takes a few times the length of its link.
  JsonWriter w(out, plain.size() * 3);
  w.beginArray();
  bool any = false;
  std::optional<std::string> firstError;
  std::size_t lineNumber = 0;
  std::size_t at = 0;
  const std::string_view lines = plain;
  while (at < lines.size()) {
    // The line ends at the first line feed or carriage return.
    std::size_t end = lineBreakAt(lines, at);
    std::string_view line = trimAsciiSpace(lines.substr(at, end - at));
    ++lineNumber;
    if (end < lines.size() && lines[end] == '\r' && end + 1 < lines.size() && lines[end + 1] == '\n') ++end;
    at = end + 1;
    if (line.empty() || line.front() == '#' || line.substr(0, 2) == "//") continue;
    const JsonWriter::Mark before = w.mark();
    try {
      writeOutboundJson(line, w, utf8);
      any = true;
    } catch (const CoreError& error) {
      w.rollback(before);
      if (!firstError) firstError = "line " + std::to_string(lineNumber) + ": " + error.what();
    }
  }
  if (!any && firstError) throw CoreError(*firstError);
  w.endArray();
  w.flush();
}

std::string convertXrayJsonToLinks(std::string_view xrayJson) {
  Json document = parseInputJson(xrayJson, "invalid Xray JSON");
  Json outbounds = Json::array();
  if (document.is_array()) {
    for (const auto& item : document) {
      if (!item.is_object()) throw CoreError("JSON list entries must be objects");
      outbounds.push_back(item);
    }
  } else if (document.is_object() && document.contains("protocol")) {
    outbounds.push_back(document);
  } else if (document.is_object()) {
    auto list = document.find("outbounds");
    if (list == document.end() || !list->is_array()) throw CoreError("the Xray JSON has no \"outbounds\" list");
    outbounds = *list;
  } else {
    throw CoreError("the Xray JSON must be an object or a list");
  }
  std::string links;
  for (std::size_t i = 0; i < outbounds.size(); ++i) {
    const Json& outbound = outbounds[i];
    if (!outbound.is_object()) throw CoreError("outbounds[" + std::to_string(i) + "] must be an object");
    auto protocol = outbound.find("protocol");
    if (protocol == outbound.end() || !protocol->is_string()) {
      throw CoreError("outbounds[" + std::to_string(i) + "] has no protocol");
    }
    if (!isProxyProtocol(protocol->get<std::string>())) continue;
    try {
      if (!links.empty()) links += '\n';
      links += writeShareLink(outbound);
    } catch (const CoreError& error) {
      throw CoreError("outbounds[" + std::to_string(i) + "]: " + error.what());
    }
  }
  return links;
}

}  // namespace tovik::corelib
