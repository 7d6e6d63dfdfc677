#include "service/shared/share/xray_share_reader.h"

#include <QDebug>
#include <algorithm>
#include <iterator>
#include <memory>
#include <span>

#include "core/async/run_in_pool.h"
#include "core/tools/json.h"
#include "service/servers/outbound/outbound_row_text.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

// Outbounds per worker job: a long list is read by several workers at once.
constexpr std::size_t kOutboundsPerJob = 2048;

void appendDocumentRow(std::vector<CoreConfigCompanion>& rows, const Json& source) {
  try {
    Json outbound = copyOutboundMap(source);
    const std::string tag = outboundString(outbound, "tag").value_or("");
    auto [name, description] = splitShareLinkTag(tag);
    if (name.empty()) {
      outbound.erase("tag");
    } else {
      outbound["tag"] = name;
    }
    rows.push_back(outboundCompanion(outbound, description));
  } catch (const std::exception& error) {
    qWarning().noquote() << "read share outbound failed:" << error.what();
  }
}

// The row of an outbound given as a document (a legacy vmess or WireGuard link read here, or a
// reply only the general parser reads). Its compact text is read as an outbound of the core's
// reply text is, which gives the same row byte for byte and spares the document road its deep
// copies of the outbound (a tenth of a provider's links can be legacy vmess). What the text road
// leaves (a "name" member, a tag that is not text) takes the document road.
void appendRow(std::vector<CoreConfigCompanion>& rows, const Json& source) {
  if (source.is_object()) {
    std::optional<CoreConfigCompanion> row;
    try {
      row = shareOutboundRowFromText(writeJsonCompact(source));
    } catch (const std::exception&) {
      // The document road reads it again and reports what fails.
    }
    if (row) {
      rows.push_back(std::move(*row));
      return;
    }
  }
  appendDocumentRow(rows, source);
}

std::vector<CoreConfigCompanion> rowsOf(const std::vector<Json>& outbounds, std::size_t begin, std::size_t end) {
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) appendRow(rows, outbounds[i]);
  return rows;
}

// Outbounds left as the reply's text become rows straight from it; one the text path leaves
// (or a document) goes through its document.
std::vector<CoreConfigCompanion> rowsOf(const ConvertedOutbounds& outbounds, std::size_t begin, std::size_t end) {
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const ConvertedOutbound& item = outbounds.items[i];
    if (item.text.empty()) {
      appendRow(rows, item.document);
      continue;
    }
    // Members the reply's reader found already: the text is not read a second time.
    std::optional<CoreConfigCompanion> row =
        item.membersRead
            ? shareOutboundRowFromMembers(
                  item.text, std::span<const JsonTextMember>(outbounds.members).subspan(item.firstMember, item.memberCount))
            : shareOutboundRowFromText(item.text);
    if (row) {
      rows.push_back(std::move(*row));
      continue;
    }
    try {
      appendDocumentRow(rows, parseJson(item.text));
    } catch (const std::exception& error) {
      qWarning().noquote() << "read share outbound failed:" << error.what();
    }
  }
  return rows;
}

// Rows of a long list are made by several workers at once, and joined in their order.
template <typename List>
QCoro::Task<std::vector<CoreConfigCompanion>> rowsInSlices(List outbounds) {
  auto shared = std::make_shared<const List>(std::move(outbounds));
  const std::size_t count = shared->size();
  std::vector<QCoro::Task<std::vector<CoreConfigCompanion>>> slices;
  for (std::size_t begin = 0; begin < count; begin += kOutboundsPerJob) {
    const std::size_t end = std::min(count, begin + kOutboundsPerJob);
    slices.push_back(runInPool([shared, begin, end]() { return rowsOf(*shared, begin, end); }));
  }
  // The last job to end frees the outbounds, on its worker, not this coroutine on the window's
  // thread: tens of thousands of documents take long to free.
  shared.reset();
  std::vector<std::vector<CoreConfigCompanion>> parts;
  parts.reserve(slices.size());
  for (auto& slice : slices) parts.push_back(co_await std::move(slice));
  // Joined on a worker too: the list of a hundred thousand rows is megabytes to fill.
  co_return co_await runInPool([parts = std::move(parts), count]() mutable {
    std::vector<CoreConfigCompanion> rows;
    rows.reserve(count);
    for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(rows));
    return rows;
  });
}

}  // namespace

QCoro::Task<std::vector<CoreConfigCompanion>> XrayShareReader::parseShareText(std::string text,
                                                                              std::optional<std::string> ageSecretKey) {
  ConvertedOutbounds outbounds = co_await converter_.convertOutbounds(std::move(text), std::move(ageSecretKey));
  co_return co_await readOutbounds(std::move(outbounds));
}

QCoro::Task<std::vector<CoreConfigCompanion>> XrayShareReader::readOutbounds(std::vector<Json> outbounds) {
  co_return co_await rowsInSlices(std::move(outbounds));
}

QCoro::Task<std::vector<CoreConfigCompanion>> XrayShareReader::readOutbounds(ConvertedOutbounds outbounds) {
  co_return co_await rowsInSlices(std::move(outbounds));
}

}  // namespace tovik
