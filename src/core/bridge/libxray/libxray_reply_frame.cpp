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

namespace {

// Reads the outbound object at the reader, checking it as a value would be checked; its members
// are added to `members` when it is in the compact writer's form, and `item` tells which. The
// reader tells the compact form from the next value on (it was told nothing before).
bool readOutbound(JsonSpanReader& in, ConvertedOutbound& item, std::vector<JsonTextMember>& members) {
  if (in.peek() != '{') return false;
  const std::size_t begin = in.at();
  const std::size_t first = members.size();
  in.resetCompact();
  in.take('{');
  bool recorded = true;      // every member so far is in the list
  std::size_t written = 2;   // the bytes the compact writer would write: the braces, then each member
  if (!in.take('}')) {
    do {
      JsonTextMember member;
      // The members' values are one container deep, as in the outbound read as one value.
      if (!in.string(member.key) || !in.take(':') || !in.value(member.value, 1)) return false;
      written += (written == 2 ? 0 : 1) + member.key.size() + 3 + member.value.size();
      if (!recorded) continue;
      // The writer writes a key once, and an outbound has a handful of members.
      const auto repeated = [&] {
        for (std::size_t i = first; i < members.size(); ++i) {
          if (members[i].key == member.key) return true;
        }
        return false;
      };
      if (members.size() - first == kMaxOutboundTextMembers || repeated()) {
        recorded = false;
        continue;
      }
      members.push_back(member);
    } while (in.take(','));
    if (!in.take('}')) return false;
  }
  item.text = in.text().substr(begin, in.at() - begin);
  // White space between the object's own members is not read as a fault by the reader; the
  // writer writes none, so the object's bytes are exactly those of its members.
  if (recorded && in.compact() && item.text.size() == written) {
    item.membersRead = true;
    item.firstMember = static_cast<std::uint32_t>(first);
    item.memberCount = static_cast<std::uint32_t>(members.size() - first);
  } else {
    members.resize(first);
  }
  return true;
}

}  // namespace

bool readOutbounds(std::string_view reply, ConvertedOutbounds& into) {
  // Sized from the reply's length for a run of links' outbounds (a few hundred bytes and a
  // handful of members each), so that the lists of a call are not grown step by step: a large
  // subscription's thousands of calls are read at once on the pool's threads, which share a heap.
  constexpr std::size_t kBytesPerOutbound = 384;
  constexpr std::size_t kMembersPerOutbound = 8;
  std::vector<ConvertedOutbound> items;
  std::vector<JsonTextMember> members;
  items.reserve(reply.size() / kBytesPerOutbound + 1);
  members.reserve(items.capacity() * kMembersPerOutbound);
  const bool read = readFrame(reply, "outbounds", [&items, &members](JsonSpanReader& in) {
    if (!in.take('[')) return false;
    if (in.take(']')) return true;
    do {
      ConvertedOutbound item;
      if (!readOutbound(in, item, members)) return false;
      items.push_back(std::move(item));
    } while (in.take(','));
    // The rest of the frame is only checked, as before the outbounds.
    in.ignoreCompact();
    return in.take(']');
  });
  if (!read) return false;
  ConvertedOutbounds read_;
  read_.items = std::move(items);
  read_.members = std::move(members);
  into.append(std::move(read_));
  return true;
}

}  // namespace tovik::LibXrayReplyFrame
