#include "core/bridge/libxray/converted_outbounds.h"

#include <iterator>

namespace tovik {

void ConvertedOutbounds::append(ConvertedOutbounds other) {
  std::move(other.replies.begin(), other.replies.end(), std::back_inserter(replies));
  // The other's members go after these: its items' places in the list move on as far.
  const auto shift = static_cast<std::uint32_t>(members.size());
  if (members.empty() && members.capacity() < other.members.size()) {
    members = std::move(other.members);
  } else {
    members.insert(members.end(), other.members.begin(), other.members.end());
  }
  if (shift != 0) {
    for (ConvertedOutbound& item : other.items) item.firstMember += shift;
  }
  // An empty list takes the other's whole, unless it was sized beforehand for more.
  if (items.empty() && items.capacity() < other.items.size()) {
    items = std::move(other.items);
    return;
  }
  std::move(other.items.begin(), other.items.end(), std::back_inserter(items));
}

std::vector<Json> ConvertedOutbounds::toDocuments() && {
  std::vector<Json> all;
  all.reserve(items.size());
  for (ConvertedOutbound& item : items) {
    all.push_back(item.text.empty() ? std::move(item.document) : parseJson(item.text));
  }
  return all;
}

}  // namespace tovik
