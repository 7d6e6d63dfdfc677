/*
 * Deep-copies JSON objects and packs them into Base64 text and back. The copy keeps pairs of
 * source and target pointers on its own stack and fills the targets in place. Packing encodes the
 * bytes of the indented text; unpacking goes the opposite way and checks Base64, then UTF-8,
 * before the parser sees the bytes.
 */
#include "core/tools/json_tool.h"

#include <QByteArray>
#include <QStringDecoder>
#include <vector>

#include "core/errors/errors.h"

namespace tovik::JsonTool {

namespace {

constexpr const char* kInvalidJsonValue = "Invalid JSON value";

// Walks with an explicit stack: a copy must not exhaust the call stack on a deep document.
Json copyValue(const Json& source) {
  struct Pending {
    const Json* from;
    Json* to;
  };
  Json root;
  std::vector<Pending> stack{{&source, &root}};
  while (!stack.empty()) {
    // Copied out before the pop, since the pushes below may reallocate the stack.
    const Pending next = stack.back();
    stack.pop_back();
    const Json& from = *next.from;
    Json& to = *next.to;
    switch (from.type()) {
      case Json::value_t::object:
        // All members first, then the pointers: adding a member may move the others.
        to = Json::object();
        for (const auto& [key, value] : from.items()) to[key] = nullptr;
        // `to` gets no further members, so these pointers hold until they are popped.
        for (const auto& [key, value] : from.items()) stack.push_back({&value, &to[key]});
        break;
      case Json::value_t::array:
        to = Json::array();
        for (std::size_t i = 0; i < from.size(); ++i) to.push_back(nullptr);
        for (std::size_t i = 0; i < from.size(); ++i) stack.push_back({&from[i], &to[i]});
        break;
      case Json::value_t::null:
      case Json::value_t::string:
      case Json::value_t::boolean:
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float: to = from; break;
      default: throw FormatError(kInvalidJsonValue);
    }
  }
  return root;
}

}  // namespace

Json copyMap(const Json& map) {
  if (!map.is_object()) throw FormatError(kInvalidJsonValue);
  return copyValue(map);
}

std::string encodeJsonToBase64(const Json& object) {
  const std::string text = writeJsonIndented(object);
  // fromRawData does not copy the bytes, so `text` must outlive the encoding.
  return QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())).toBase64().toStdString();
}

Json decodeBase64ToJson(std::string_view base64) {
  // Without the abort option, Qt skips characters outside the alphabet instead of failing.
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray(base64.data(), static_cast<qsizetype>(base64.size())),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  // Standard Base64 with padding: the length is always a multiple of four.
  if (!decoded || base64.size() % 4 != 0) throw FormatError("Invalid Base64 text");
  // The decoder is lazy: building the QString runs it, and hasError() tells nothing before that.
  // Stateless makes a sequence cut off at the end count as an error.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(utf8(decoded.decoded));
  if (utf8.hasError()) throw FormatError("Invalid UTF-8 text");
  const QByteArray& bytes = decoded.decoded;
  return parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace tovik::JsonTool
