#include "service/servers/catalog/server_rows.h"

#include <QHash>
#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace tovik {

QString ServerRows::Chunk::text(Text place) const {
  if (place.size == 0) return QString();
  // A second holder of the buffer that starts and ends where the text does: Qt copies a shared
  // buffer before any change, so the text behaves as a string of its own.
  QString::DataPointer shared = buffer.data_ptr();
  shared.setBegin(shared.data() + place.at);
  shared.size = place.size;
  return QString(std::move(shared));
}

CoreConfigData ServerRows::Chunk::record(std::size_t at) const {
  const Row& row = rows[at];
  CoreConfigData record;
  record.id = row.id;
  record.name = text(row.name);
  record.type = texts[row.type];
  record.tags = texts[row.tags];
  record.delay = row.delay;
  record.subId = row.subId;
  if (row.hasManualGroup) record.manualGroupId = row.manualGroupId;
  record.manualSortOrder = row.manualSortOrder;
  record.favorite = row.favorite;
  return record;
}

ServerDisplay ServerRows::Chunk::display(std::size_t at) const {
  const Row& row = rows[at];
  ServerDisplay display;
  display.name = text(row.shownName);
  display.icon = texts[row.icon];
  display.protocol = texts[row.protocol];
  display.selectable = row.selectable;
  display.type = texts[row.type];
  display.description = text(row.description);
  return display;
}

// The open chunk's texts by value, to find a text's place; dropped when the chunk closes. Rows in
// a row mostly repeat each other's texts: the last place of each column is tried first.
struct ServerRows::Builder::Texts {
  enum Column { type, tags, icon, protocol, columns };
  QHash<QString, std::uint16_t> places;
  QString last[columns];
  std::uint16_t lastPlace[columns] = {};
};

ServerRows::Builder::Builder() = default;
ServerRows::Builder::~Builder() = default;

ServerRows::Chunk::Row& ServerRows::Builder::open_() {
  if (!openChunk_) {
    openChunk_ = std::make_unique<Chunk>();
    openChunk_->rows.reserve(kChunkRows);
    openChunk_->buffer.reserve(qsizetype(kChunkRows) * 40);
    texts_ = std::make_unique<Texts>();
    // Place 0 is the empty text, which most rows' icon and many rows' protocol are.
    openChunk_->texts.emplace_back();
    texts_->places.insert(QString(), 0);
  }
  ++size_;
  return openChunk_->rows.emplace_back();
}

std::uint16_t ServerRows::Builder::place_(QStringView text, int column) {
  QString& last = texts_->last[column];
  if (text.isEmpty()) return 0;
  if ((text.data() == last.constData() && text.size() == last.size()) || text == last) {
    return texts_->lastPlace[column];
  }
  // A text handed in as a string keeps sharing its buffer; one handed in as a view is copied
  // once here, when it differs from the row before's.
  last = text.toString();
  std::uint16_t place = 0;
  const auto known = texts_->places.constFind(last);
  if (known != texts_->places.constEnd()) {
    place = *known;
  } else {
    // A chunk holds at most four texts a row, far fewer than the places an index can name.
    place = static_cast<std::uint16_t>(openChunk_->texts.size());
    openChunk_->texts.push_back(internedText(last));
    texts_->places.insert(last, place);
  }
  texts_->lastPlace[column] = place;
  return place;
}

ServerRows::Chunk::Text ServerRows::Builder::keep_(QStringView text) {
  if (text.isEmpty()) return {};
  QString& buffer = openChunk_->buffer;
  // Places are 32-bit: texts beyond that in one chunk fail the build instead of pointing wrong.
  if (static_cast<std::uint64_t>(buffer.size()) + static_cast<std::uint64_t>(text.size()) >= UINT32_MAX) {
    throw std::length_error("The servers' names are too long to keep");
  }
  const Chunk::Text place{static_cast<std::uint32_t>(buffer.size()), static_cast<std::uint32_t>(text.size())};
  buffer.append(text);
  buffer.append(QChar());
  return place;
}

ServerRows::Chunk::Text ServerRows::Builder::shownPlace_(Chunk::Text namePlace, QStringView name, QStringView shown) {
  // Most shown names are the name itself or its end (the name without its leading icon): those
  // are kept as a place in the name's text instead of a second copy.
  if (shown.isEmpty() || !name.endsWith(shown)) return keep_(shown);
  const auto skipped = static_cast<std::uint32_t>(name.size() - shown.size());
  return {namePlace.at + skipped, namePlace.size - skipped};
}

void ServerRows::Builder::add(const CoreConfigData& row, const ServerDisplay& display, std::size_t fingerprint) {
  add(row, Shown{row.name, display.name, display.icon, display.protocol, display.description, display.selectable},
      fingerprint);
}

void ServerRows::Builder::add(const CoreConfigData& row, const Shown& shown, std::size_t fingerprint) {
  Chunk::Row& kept = open_();
  kept.id = row.id;
  kept.delay = row.delay;
  kept.subId = row.subId;
  kept.hasManualGroup = row.manualGroupId.has_value();
  kept.manualGroupId = row.manualGroupId.value_or(0);
  kept.manualSortOrder = row.manualSortOrder;
  kept.favorite = row.favorite;
  kept.name = keep_(shown.name);
  kept.shownName = shownPlace_(kept.name, shown.name, shown.shownName);
  kept.description = keep_(shown.description);
  kept.fingerprint = fingerprint;
  kept.type = place_(row.type, Texts::type);
  kept.tags = place_(row.tags, Texts::tags);
  kept.icon = place_(shown.icon, Texts::icon);
  kept.protocol = place_(shown.protocol, Texts::protocol);
  kept.selectable = shown.selectable;
  if (openChunk_->rows.size() == kChunkRows) close_();
}

void ServerRows::Builder::addFrom(const Chunk& chunk, std::size_t at) {
  const Chunk::Row& from = chunk.rows[at];
  Chunk::Row& kept = open_();
  kept = from;
  kept.name = keep_(chunk.view(from.name));
  kept.shownName = shownPlace_(kept.name, chunk.view(from.name), chunk.view(from.shownName));
  kept.description = keep_(chunk.view(from.description));
  kept.type = place_(chunk.texts[from.type], Texts::type);
  kept.tags = place_(chunk.texts[from.tags], Texts::tags);
  kept.icon = place_(chunk.texts[from.icon], Texts::icon);
  kept.protocol = place_(chunk.texts[from.protocol], Texts::protocol);
  if (openChunk_->rows.size() == kChunkRows) close_();
}

void ServerRows::Builder::addChunk(std::shared_ptr<const Chunk> chunk) {
  if (chunk->rows.empty()) return;
  close_();
  size_ += chunk->rows.size();
  rows_->chunks_.push_back(std::move(chunk));
}

void ServerRows::Builder::close_() {
  if (!openChunk_) return;
  openChunk_->rows.shrink_to_fit();
  openChunk_->texts.shrink_to_fit();
  openChunk_->buffer.squeeze();
  texts_.reset();
  rows_->chunks_.push_back(std::shared_ptr<const Chunk>(std::move(openChunk_)));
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
    for (const Chunk::Row& row : chunk->rows) {
      if (!first && row.id <= lastId) ordered = false;
      lastId = row.id;
      first = false;
    }
  }
  rows.starts_.push_back(start);
  if (!ordered) {
    rows.byId_.reserve(start);
    for (std::size_t at = 0; at < start; ++at) rows.byId_.emplace_back(rows.idAt(at), static_cast<std::uint32_t>(at));
    std::sort(rows.byId_.begin(), rows.byId_.end());
  }
  size_ = 0;
  // Releasing is cheap where the last holder lets go (often the UI thread): a chunk is a few
  // blocks, whatever its rows' texts.
  return std::shared_ptr<const ServerRows>(std::move(rows_));
}

std::pair<const ServerRows::Chunk*, std::size_t> ServerRows::locate(std::size_t at) const {
  const auto next = std::upper_bound(starts_.begin(), starts_.end() - 1, at);
  const std::size_t chunk = static_cast<std::size_t>(next - starts_.begin()) - 1;
  return {chunks_[chunk].get(), at - starts_[chunk]};
}

CoreConfigData ServerRows::operator[](std::size_t at) const {
  const auto [chunk, offset] = locate(at);
  return chunk->record(offset);
}

ServerDisplay ServerRows::displayAt(std::size_t at) const {
  const auto [chunk, offset] = locate(at);
  return chunk->display(offset);
}

std::int64_t ServerRows::idAt(std::size_t at) const {
  const auto [chunk, offset] = locate(at);
  return chunk->idAt(offset);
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
