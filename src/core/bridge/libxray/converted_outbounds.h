#pragma once

// Outbounds of conversion calls, in order. Where a reply had the plain successful form, an
// outbound is a view of its checked JSON text in that reply (turned into a row without a
// document); otherwise it is a document.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/tools/json.h"
#include "core/tools/json_text_member.h"

namespace tovik {

struct ConvertedOutbound {
  std::string_view text;  // empty when the outbound is the document
  Json document;
  // When the reply's reader found the text in the compact writer's form (one object, no white
  // space, a key once, no more than kMaxOutboundTextMembers members), its members, in order,
  // are members[firstMember, firstMember + memberCount) of the list: the row is made from them
  // without reading the text again.
  bool membersRead = false;
  std::uint32_t firstMember = 0;
  std::uint32_t memberCount = 0;
};

// An outbound has a handful of members; one with more comes from a provider's own JSON, and its
// members are not handed on (the row's maker reads such an object on its own).
constexpr std::size_t kMaxOutboundTextMembers = 32;

struct ConvertedOutbounds {
  std::vector<std::shared_ptr<const std::string>> replies;  // hold the texts the views point into
  std::vector<ConvertedOutbound> items;
  std::vector<JsonTextMember> members;  // of the items whose members were read

  std::size_t size() const { return items.size(); }
  // Appends other's outbounds after these.
  void append(ConvertedOutbounds other);
  // Every outbound as a document, in order.
  std::vector<Json> toDocuments() &&;
};

// One call's outbounds, or its failure.
struct ConvertedRun {
  ConvertedOutbounds outbounds;
  std::exception_ptr failure;
};

}  // namespace tovik
