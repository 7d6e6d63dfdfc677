#include "service/servers/catalog/server_rows.h"

#include <QThreadPool>
#include <algorithm>

namespace tovik {

void ServerRows::Builder::add(CoreConfigData row, ServerDisplay display, std::size_t fingerprint) {
  if (!open_) {
    open_ = std::make_unique<Chunk>();
    open_->rows.reserve(kChunkRows);
    open_->displays.reserve(kChunkRows);
    open_->fingerprints.reserve(kChunkRows);
  }
  open_->rows.push_back(std::move(row));
  open_->displays.push_back(std::move(display));
  open_->fingerprints.push_back(fingerprint);
  ++size_;
  if (open_->rows.size() == kChunkRows) close_();
}

void ServerRows::Builder::addChunk(std::shared_ptr<const Chunk> chunk) {
  if (chunk->rows.empty()) return;
  close_();
  size_ += chunk->rows.size();
  rows_->chunks_.push_back(std::move(chunk));
}

void ServerRows::Builder::close_() {
  if (!open_) return;
  open_->rows.shrink_to_fit();
  open_->displays.shrink_to_fit();
  open_->fingerprints.shrink_to_fit();
  rows_->chunks_.push_back(std::shared_ptr<const Chunk>(std::move(open_)));
}

std::shared_ptr<const ServerRows> ServerRows::Builder::finish() {
  close_();
  ServerRows& rows = *rows_;
  rows.starts_.reserve(rows.chunks_.size() + 1);
  std::size_t start = 0;
  bool ordered = true;
  bool first = true;
  std::int64_t lastId = 0;
  for (const auto& chunk : rows.chunks_) {
    rows.starts_.push_back(start);
    start += chunk->rows.size();
    for (const CoreConfigData& row : chunk->rows) {
      if (!first && row.id <= lastId) ordered = false;
      lastId = row.id;
      first = false;
    }
  }
  rows.starts_.push_back(start);
  if (!ordered) {
    rows.byId_.reserve(start);
    for (std::size_t at = 0; at < start; ++at) rows.byId_.emplace_back(rows[at].id, static_cast<std::uint32_t>(at));
    std::sort(rows.byId_.begin(), rows.byId_.end());
  }
  size_ = 0;
  // Releasing many thousands of rows takes a while; whichever thread lets go of the last
  // snapshot that holds them (often the UI thread) hands that work to a worker.
  constexpr std::size_t kReleasedInline = 2;
  if (rows.chunks_.size() <= kReleasedInline) return std::shared_ptr<const ServerRows>(std::move(rows_));
  return std::shared_ptr<const ServerRows>(rows_.release(), [](const ServerRows* held) {
    if (QThreadPool* pool = QThreadPool::globalInstance()) {
      pool->start([held] { delete held; });
    } else {
      delete held;
    }
  });
}

std::pair<std::size_t, std::size_t> ServerRows::locate_(std::size_t at) const {
  const auto next = std::upper_bound(starts_.begin(), starts_.end() - 1, at);
  const std::size_t chunk = static_cast<std::size_t>(next - starts_.begin()) - 1;
  return {chunk, at - starts_[chunk]};
}

const CoreConfigData& ServerRows::operator[](std::size_t at) const {
  const auto [chunk, offset] = locate_(at);
  return chunks_[chunk]->rows[offset];
}

const ServerDisplay& ServerRows::displayAt(std::size_t at) const {
  const auto [chunk, offset] = locate_(at);
  return chunks_[chunk]->displays[offset];
}

std::size_t ServerRows::fingerprintAt(std::size_t at) const {
  const auto [chunk, offset] = locate_(at);
  return chunks_[chunk]->fingerprints[offset];
}

std::optional<std::size_t> ServerRows::positionOf(std::int64_t id) const {
  if (!idOrdered()) {
    const auto it = std::lower_bound(byId_.begin(), byId_.end(), std::make_pair(id, std::uint32_t{0}));
    if (it == byId_.end() || it->first != id) return std::nullopt;
    return it->second;
  }
  // The last chunk whose first id is not above the id.
  const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), id,
                                      [](std::int64_t v, const auto& chunk) { return v < chunk->rows.front().id; });
  if (after == chunks_.begin()) return std::nullopt;
  const std::size_t chunk = static_cast<std::size_t>(after - chunks_.begin()) - 1;
  const auto& rows = chunks_[chunk]->rows;
  const auto it =
      std::lower_bound(rows.begin(), rows.end(), id, [](const auto& row, std::int64_t v) { return row.id < v; });
  if (it == rows.end() || it->id != id) return std::nullopt;
  return starts_[chunk] + static_cast<std::size_t>(it - rows.begin());
}

}  // namespace tovik
