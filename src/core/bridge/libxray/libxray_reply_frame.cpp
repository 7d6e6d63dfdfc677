#include "core/bridge/libxray/libxray_reply_frame.h"

#include <functional>

#include "core/tools/json_span_reader.h"

namespace tovik::LibXrayReplyFrame {

namespace {

// Reads the frame; readData reads the value of the data's one member, named dataKey.
bool readFrame(std::string_view reply, std::string_view dataKey, const std::function<bool(JsonSpanReader&)>& readData) {
  // The data's member sits three containers deep: its own nesting may take the rest.
  JsonSpanReader in(reply, kMaxJsonDepth - 3);
  // The frame only finds where the values lie; whether each is in the compact form is asked by
  // the reader of each outbound, so the keys of every object are not compared here too.
  in.ignoreCompact();
  if (!in.take('{')) return false;
  bool success = false;
  bool data = false;
  bool error = false;
  do {
    std::string_view key;
    if (!in.string(key) || !in.take(':')) return false;
    if (key == "success" && !success) {
      std::string_view value;
      if (!in.value(value) || value != "true") return false;
      success = true;
    } else if (key == "error" && !error) {
      std::string_view value;
      if (in.peek() != '"' || !in.string(value)) return false;
      error = true;
    } else if (key == "data" && !data) {
      std::string_view member;
      if (!in.take('{') || !in.string(member) || member != dataKey || !in.take(':')) return false;
      if (!readData(in) || !in.take('}')) return false;
      data = true;
    } else {
      return false;
    }
  } while (in.take(','));
  return in.take('}') && in.atEnd() && success && data && error;
}

}  // namespace

std::optional<std::string> decodedText(std::string_view reply) {
  std::string text;
  const bool read = readFrame(reply, "text", [&text](JsonSpanReader& in) {
    std::string_view raw;
    if (in.peek() != '"' || !in.string(raw)) return false;
    text = JsonSpanReader::decode(raw);
    return true;
  });
  if (!read) return std::nullopt;
  return text;
}

std::optional<std::vector<std::string_view>> outboundTexts(std::string_view reply) {
  std::vector<std::string_view> outbounds;
  const bool read = readFrame(reply, "outbounds", [&outbounds](JsonSpanReader& in) {
    if (!in.take('[')) return false;
    if (in.take(']')) return true;
    do {
      std::string_view outbound;
      if (in.peek() != '{' || !in.value(outbound)) return false;
      outbounds.push_back(outbound);
    } while (in.take(','));
    return in.take(']');
  });
  if (!read) return std::nullopt;
  return outbounds;
}

}  // namespace tovik::LibXrayReplyFrame
