#pragma once

// Outbounds of conversion calls, in order. Where a reply had the plain successful form, an
// outbound is a view of its checked JSON text in that reply (turned into a row without a
// document); otherwise it is a document.

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

struct ConvertedOutbound {
  std::string_view text;  // empty when the outbound is the document
  Json document;
};

struct ConvertedOutbounds {
  std::vector<std::shared_ptr<const std::string>> replies;  // hold the texts the views point into
  std::vector<ConvertedOutbound> items;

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
