#include "service/servers/catalog/server_catalog.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <tuple>

#include "core/errors/errors.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {

namespace {

constexpr std::uint32_t kGone = std::numeric_limits<std::uint32_t>::max();

struct Sources {
  std::vector<SubscriptionData> rows;
  QHash<std::int64_t, SubscriptionData> byId;
};

std::shared_ptr<const Sources> makeSources(std::vector<SubscriptionData> rows) {
  auto sources = std::make_shared<Sources>();
  sources->rows = std::move(rows);
  for (const SubscriptionData& source : sources->rows) sources->byId.insert(source.id, source);
  return sources;
}

// Of the stored document's UTF-8 bytes, however the document was read.
std::size_t fingerprintOf(std::optional<std::string_view> data) {
  return data ? qHash(QByteArrayView(data->data(), static_cast<qsizetype>(data->size())), 0x9e3779b9u) | 1u : 0u;
}

std::size_t fingerprintOf(const std::optional<QString>& data) {
  if (!data) return fingerprintOf(std::optional<std::string_view>());
  const QByteArray bytes = data->toUtf8();
  return fingerprintOf(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// What the first load keeps of an outbound row's stored document in place of the document: its
// fingerprint and its labels (none when it cannot be read), packed as numbers and sized texts.
struct CondensedDocument {
  std::size_t fingerprint = 0;
  std::optional<StoredOutboundLabels> labels;
};

void putNumber(std::string& out, std::uint64_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(std::string& out, std::string_view text) {
  putNumber(out, text.size());
  out.append(text);
}

std::uint64_t takeNumber(std::string_view& in) {
  std::uint64_t value = 0;
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return value;
}

// A condensed document read in place: its texts are places in the condensed bytes.
struct CondensedView {
  std::size_t fingerprint = 0;
  bool readable = false;
  std::string_view displayName;
  std::string_view protocolLabel;
  std::optional<std::string_view> description;
};

std::string_view takeView(std::string_view& in) {
  const auto size = static_cast<std::size_t>(takeNumber(in));
  const std::string_view text = in.substr(0, size);
  in.remove_prefix(size);
  return text;
}

CondensedView readCondensedView(std::string_view in) {
  CondensedView document;
  document.fingerprint = static_cast<std::size_t>(takeNumber(in));
  if (in.front() == 0) return document;
  in.remove_prefix(1);
  document.readable = true;
  document.displayName = takeView(in);
  document.protocolLabel = takeView(in);
  const bool described = in.front() != 0;
  in.remove_prefix(1);
  if (described) document.description = takeView(in);
  return document;
}

// The labels as strings of their own, for the full display.
CondensedDocument readCondensed(std::string_view in) {
  const CondensedView view = readCondensedView(in);
  CondensedDocument document;
  document.fingerprint = view.fingerprint;
  if (!view.readable) return document;
  StoredOutboundLabels& labels = document.labels.emplace();
  labels.displayName = std::string(view.displayName);
  labels.protocolLabel = std::string(view.protocolLabel);
  if (view.description) labels.description = std::string(*view.description);
  return document;
}

// Adds a row (without its stored document) with its display: the old one when its type, name
// and document are unchanged.
void addRow(ServerRows::Builder& rows, const CoreConfigData& row, const ServerRows* old,
            std::optional<std::size_t> at) {
  const std::size_t print = fingerprintOf(row.data);
  if (old && at) {
    const auto [chunk, offset] = old->locate(*at);
    const ServerRows::Chunk::Row& before = chunk->rows[offset];
    if (chunk->typeAt(offset) == row.type && chunk->view(before.name) == row.name && before.fingerprint == print) {
      rows.add(row, chunk->display(offset), print);
      return;
    }
  }
  rows.add(row, ServerDisplay::fromRow(row), print);
}

int delayCategory(const QString& type, std::int64_t delay) {
  if (type != QLatin1String("outbound")) return 3;
  if (isMeasuredDelay(delay)) return 0;
  if (delay == kDelayNotTested) return 1;
  return 2;
}

bool activeUnder(const Sources& sources, const QString& type, std::int64_t subId) {
  const auto source = sources.byId.constFind(subId);
  const bool known = source != sources.byId.constEnd();
  if (type == QLatin1String("outbound")) return !known || source->mode == QLatin1String("appManaged");
  if (type == QLatin1String("Remnawave")) return known && source->mode == QLatin1String("providerManaged");
  return false;
}

bool manualRow(const QString& type, std::int64_t subId) { return type == QLatin1String("outbound") && subId == 0; }

QString nameKey(const QString& shownName) { return shownName.trimmed().toLower(); }

// A row of a chunk with the chunk's texts, as the orders read it.
struct RowAt {
  const ServerRows::Chunk* chunk = nullptr;
  std::size_t at = 0;
  const ServerRows::Chunk::Row& row() const { return chunk->rows[at]; }
  const QString& type() const { return chunk->typeAt(at); }
};

// Rows by position, read mostly in rising order: the chunk of the position before is tried
// first, then the next one, and only then are the chunks searched. A table of every row's
// place would fault in megabytes of fresh pages for each order made.
class RowCursor {
 public:
  explicit RowCursor(const ServerRows& rows) : rows_(rows) {}

  RowAt operator[](std::size_t at) {
    const std::size_t chunks = rows_.chunks().size();
    if (!holds_(chunk_, at)) {
      if (holds_(chunk_ + 1, at)) {
        ++chunk_;
      } else {
        // The last chunk that starts at or before the position.
        std::size_t low = 0;
        std::size_t high = chunks;
        while (high - low > 1) {
          const std::size_t middle = low + (high - low) / 2;
          (rows_.chunkStart(middle) <= at ? low : high) = middle;
        }
        chunk_ = low;
      }
    }
    return RowAt{rows_.chunks()[chunk_].get(), at - rows_.chunkStart(chunk_)};
  }

 private:
  bool holds_(std::size_t chunk, std::size_t at) const {
    return chunk < rows_.chunks().size() && rows_.chunkStart(chunk) <= at && at < rows_.chunkStart(chunk + 1);
  }

  const ServerRows& rows_;
  std::size_t chunk_ = 0;
};

// UTF-8 that is well formed (shortest forms, no surrogates, nothing past U+10FFFF), holds no
// noncharacter and starts with no byte-order mark, as UTF-16 units written to `out` (room for one
// a byte): their count, or nothing for any other text. On such text Qt's decoder gives the same.
std::optional<std::size_t> decodeWellFormedUtf8(std::string_view bytes, QChar* out) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  char16_t* to = reinterpret_cast<char16_t*>(out);
  const char16_t* const start = to;
  std::size_t i = 0;
  const auto continuation = [&](std::size_t at, unsigned low = 0x80, unsigned high = 0xBF) {
    return at < size && in[at] >= low && in[at] <= high;
  };
  while (i < size) {
    // Plain ASCII eight bytes at a time.
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, in + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        for (int k = 0; k < 8; ++k) to[k] = in[i + k];
        to += 8;
        i += 8;
        continue;
      }
    }
    const unsigned lead = in[i];
    char32_t code = 0;
    if (lead < 0x80) {
      *to++ = static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      if (!continuation(i + 1)) return std::nullopt;
      code = (lead & 0x1Fu) << 6 | (in[i + 1] & 0x3Fu);
      i += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
      const unsigned high = lead == 0xED ? 0x9F : 0xBF;
      if (!continuation(i + 1, low, high) || !continuation(i + 2)) return std::nullopt;
      code = (lead & 0x0Fu) << 12 | (in[i + 1] & 0x3Fu) << 6 | (in[i + 2] & 0x3Fu);
      i += 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
      const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
      if (!continuation(i + 1, low, high) || !continuation(i + 2) || !continuation(i + 3)) return std::nullopt;
      code = (lead & 0x07u) << 18 | (in[i + 1] & 0x3Fu) << 12 | (in[i + 2] & 0x3Fu) << 6 | (in[i + 3] & 0x3Fu);
      i += 4;
    } else {
      return std::nullopt;
    }
    if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) return std::nullopt;
    if (code >= 0x10000) {
      *to++ = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      *to++ = static_cast<char16_t>(code);
    }
  }
  return static_cast<std::size_t>(to - start);
}

// Makes rows from a packed slice; the texts that repeat from row to row are made once.
class SliceReader {
 public:
  explicit SliceReader(const CoreConfigSlice& slice) : slice_(slice) {}

  void addAll(ServerRows::Builder& rows) {
    for (const CoreConfigSlice::Row& packed : slice_.rows()) {
      CoreConfigData row;
      row.id = packed.id;
      const std::string_view name = slice_.text(packed.name);
      row.type = repeated_(slice_.text(packed.type), type_);
      row.tags = repeated_(slice_.text(packed.tags), tags_);
      row.delay = packed.delay;
      row.subId = packed.subId;
      if (packed.hasManualGroup) row.manualGroupId = packed.manualGroupId;
      row.manualSortOrder = packed.manualSortOrder;
      row.favorite = packed.favorite;
      // Only the labels are read of a document: condensed first, then read in place.
      if (packed.hasData) {
        condensed_.clear();
        if (ServerCatalog::condenseStoredDocument(slice_.text(packed.type), name, slice_.text(packed.data),
                                                  condensed_)) {
          addCondensed_(rows, row, name, condensed_);
          continue;
        }
      }
      row.name = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
      const auto data = packed.hasData ? std::optional(slice_.text(packed.data)) : std::nullopt;
      rows.add(row, ServerDisplay::fromStored(row, data), fingerprintOf(data));
    }
  }

 private:
  // A row whose document was condensed: its texts are decoded into buffers
  // kept from row to row and copied from there into the rows' own, with no strings made for the
  // row on the way (a list of a hundred thousand servers would make several each). Gives the
  // display ServerDisplay::fromLabels gives.
  void addCondensed_(ServerRows::Builder& rows, CoreConfigData& row, std::string_view name,
                     std::string_view condensed) {
    const CondensedView labels = readCondensedView(condensed);
    // A name that carries a share link's description is cut as the share tag is: rare, and
    // left to the full reading.
    if (!labels.readable || labels.displayName.find("serverDescription=") != std::string_view::npos) {
      row.name = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
      rows.add(row, ServerDisplay::fromLabels(row, readCondensed(condensed).labels), labels.fingerprint);
      return;
    }
    ServerRows::Builder::Shown shown;
    shown.name = decoded_(name, name_);
    // The shown name is mostly the row's name itself (a share link's tag): decoded once.
    const QStringView displayName = labels.displayName == name ? shown.name : decoded_(labels.displayName, shownName_);
    const auto [icon, rest] = splitLeadingIconView(displayName);
    shown.icon = icon;
    shown.shownName = rest;
    repeated_(labels.protocolLabel, protocol_);
    shown.protocol = protocol_.text;
    if (labels.description) shown.description = decoded_(*labels.description, description_);
    shown.selectable = row.type == QLatin1String("outbound");
    rows.add(row, shown, labels.fingerprint);
  }

  // UTF-8 decoded as QString::fromUtf8 decodes it (a leading byte-order mark dropped, bad bytes
  // replaced), into a buffer whose room is reused.
  QStringView decoded_(std::string_view bytes, QString& buffer) {
    // A UTF-8 text never takes more UTF-16 units than it has bytes.
    buffer.resize(static_cast<qsizetype>(bytes.size()));
    // Well-formed UTF-8 decodes one way only: that is done here, a few bytes at a time; the rest
    // (a byte-order mark, bytes to replace) is left to Qt's decoder.
    if (const std::optional<std::size_t> units = decodeWellFormedUtf8(bytes, buffer.data())) {
      buffer.truncate(static_cast<qsizetype>(*units));
      return buffer;
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QChar* end = decoder.appendToBuffer(buffer.data(), QByteArrayView(bytes.data(), bytes.size()));
    buffer.truncate(end - buffer.constData());
    return buffer;
  }

  struct Last {
    std::string bytes;
    QString text;
    bool known = false;
  };
  static QString repeated_(std::string_view bytes, Last& last) {
    if (!last.known || last.bytes != bytes) {
      last.bytes.assign(bytes);
      last.text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
      last.known = true;
    }
    return last.text;
  }

  const CoreConfigSlice& slice_;
  std::string condensed_;  // reused from row to row
  Last type_;
  Last tags_;
  Last protocol_;
  QString name_;
  QString shownName_;
  QString description_;
};

}  // namespace

struct ServerCatalog::State {
  std::shared_ptr<const ServerRows> rows;
  std::shared_ptr<const Sources> sources;
  std::vector<ManualServerGroupData> manualGroups;
  ServerSortOrder sortOrder = ServerSortOrder::defaultOrder;

  mutable std::mutex orderMutex;
  mutable std::optional<ServerList> servers;
  // Set when this snapshot was made from another one by changed rows, so its list order can be
  // found from the other's: the other's state, its positions mapped to this one's (kGone for
  // changed or removed rows), and this one's positions of the changed rows. Dropped once used.
  mutable std::shared_ptr<const State> basisState;
  mutable std::vector<std::uint32_t> basisRemap;
  mutable std::vector<std::uint32_t> basisChanged;
  // Set when these rows were made by changed rows from earlier ones: which rows (not held, so
  // they can go), and the same maps, for a snapshot over the earlier rows that takes these.
  struct RowChange {
    std::weak_ptr<const ServerRows> from;
    std::vector<std::uint32_t> remap;
    std::vector<std::uint32_t> changed;
  };
  std::shared_ptr<const RowChange> rowChange;

  std::vector<std::uint32_t> fullOrder() const;
  std::optional<std::vector<std::uint32_t>> orderFromBasis() const;
  bool before(std::uint32_t a, std::uint32_t b) const;
  std::vector<ManualServerGroupData> orderedGroups() const {
    std::vector<ManualServerGroupData> groups = manualGroups;
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return std::tie(a.sortOrder, a.id) < std::tie(b.sortOrder, b.id); });
    return groups;
  }
};

// Order name and delay as one comparison: their sort keys, then the id.
bool ServerCatalog::State::before(std::uint32_t a, std::uint32_t b) const {
  const auto [xChunk, xAt] = rows->locate(a);
  const auto [yChunk, yAt] = rows->locate(b);
  const ServerRows::Chunk::Row& x = xChunk->rows[xAt];
  const ServerRows::Chunk::Row& y = yChunk->rows[yAt];
  if (sortOrder == ServerSortOrder::name) {
    const int byName = nameKey(xChunk->text(x.shownName)).compare(nameKey(yChunk->text(y.shownName)));
    if (byName != 0) return byName < 0;
  } else {
    const int ca = delayCategory(xChunk->typeAt(xAt), x.delay);
    const int cb = delayCategory(yChunk->typeAt(yAt), y.delay);
    if (ca != cb) return ca < cb;
    if (ca == 0 && x.delay != y.delay) return x.delay < y.delay;
  }
  return x.id < y.id;
}

std::vector<std::uint32_t> ServerCatalog::State::fullOrder() const {
  const ServerRows& all = *rows;
  RowCursor row(all);
  const auto active = [&](std::size_t i) { return activeUnder(*sources, row[i].type(), row[i].row().subId); };
  std::vector<std::uint32_t> order;
  order.reserve(all.size());
  if (all.idOrdered()) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (active(i)) order.push_back(static_cast<std::uint32_t>(i));
    }
  } else {
    for (const auto& [id, i] : all.idOrder()) {
      if (active(i)) order.push_back(i);
    }
  }
  if (sortOrder == ServerSortOrder::name) {
    // Keys made once, compared by UTF-16 code units; equal names keep their id order.
    std::vector<std::pair<QString, std::uint32_t>> keyed;
    keyed.reserve(order.size());
    for (std::uint32_t i : order) keyed.emplace_back(nameKey(row[i].chunk->text(row[i].row().shownName)), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].second;
  } else if (sortOrder == ServerSortOrder::delay) {
    std::vector<std::tuple<int, std::int64_t, std::int64_t, std::uint32_t>> keyed;
    keyed.reserve(order.size());
    for (std::uint32_t i : order) {
      const ServerRows::Chunk::Row& r = row[i].row();
      const int category = delayCategory(row[i].type(), r.delay);
      keyed.emplace_back(category, category == 0 ? r.delay : 0, r.id, i);
    }
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = std::get<3>(keyed[k]);
  } else {
    // Manual rows fill, in manual order, the places that manual rows hold in id order.
    const auto groups = orderedGroups();
    QHash<std::int64_t, std::int64_t> groupPlace;
    for (std::size_t k = 0; k < groups.size(); ++k) groupPlace.insert(groups[k].id, static_cast<std::int64_t>(k) + 1);
    // Sized to the manual rows alone, each key packed: a list of a hundred thousand servers
    // would otherwise fault in megabytes of fresh pages for a list used once.
    struct ManualKey {
      std::int64_t sortOrder;
      std::int64_t id;
      std::uint32_t group;  // a place among the groups, or 0 for none
      std::uint32_t at;
    };
    const auto isManualAt = [&](std::uint32_t i) { return manualRow(row[i].type(), row[i].row().subId); };
    const auto keyAt = [&](std::uint32_t i) {
      const ServerRows::Chunk::Row& r = row[i].row();
      const std::int64_t group = r.hasManualGroup ? groupPlace.value(r.manualGroupId, 0) : 0;
      return ManualKey{r.manualSortOrder, r.id, static_cast<std::uint32_t>(group), i};
    };
    const auto manualBefore = [](const ManualKey& a, const ManualKey& b) {
      return std::tie(a.group, a.sortOrder, a.id) < std::tie(b.group, b.sortOrder, b.id);
    };
    // Manual rows mostly stand in manual order already (servers added one after another, never
    // moved): then the order is made, and no list of keys is built and sorted for it.
    std::size_t manualCount = 0;
    bool inOrder = true;
    std::optional<ManualKey> last;
    for (std::uint32_t i : order) {
      if (!isManualAt(i)) continue;
      ++manualCount;
      const ManualKey key = keyAt(i);
      if (last && manualBefore(key, *last)) inOrder = false;
      last = key;
    }
    if (inOrder) return order;
    std::vector<ManualKey> manual;
    manual.reserve(manualCount);
    for (std::uint32_t i : order) {
      if (isManualAt(i)) manual.push_back(keyAt(i));
    }
    std::sort(manual.begin(), manual.end(), manualBefore);
    std::size_t next = 0;
    for (std::uint32_t& i : order) {
      if (isManualAt(i)) i = manual[next++].at;
    }
  }
  return order;
}

// The order of the snapshot this one was made from, without the changed rows, with the changed
// rows put in their places. Only for the name and delay orders, whose places depend on the row
// alone; the default order is cheap to make again.
std::optional<std::vector<std::uint32_t>> ServerCatalog::State::orderFromBasis() const {
  if (!basisState || sortOrder == ServerSortOrder::defaultOrder) return std::nullopt;
  // Many changes at once are sorted faster from scratch.
  if (basisChanged.size() > rows->size() / 16 + 16) return std::nullopt;
  const ServerCatalog base(basisState);
  const std::vector<std::uint32_t>& earlier = base.servers().positions();
  std::vector<std::uint32_t> order;
  order.reserve(earlier.size() + basisChanged.size());
  for (std::uint32_t at : earlier) {
    if (basisRemap[at] != kGone) order.push_back(basisRemap[at]);
  }
  for (std::uint32_t at : basisChanged) {
    const auto [chunk, offset] = rows->locate(at);
    if (!activeUnder(*sources, chunk->typeAt(offset), chunk->rows[offset].subId)) continue;
    const auto place = std::lower_bound(order.begin(), order.end(), at,
                                        [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    order.insert(place, at);
  }
  return order;
}

ServerCatalog::ServerCatalog(std::shared_ptr<const State> state) : state_(std::move(state)) {}

ServerCatalog::ServerCatalog(std::vector<CoreConfigData> servers, std::vector<SubscriptionData> sources,
                             std::vector<ManualServerGroupData> manualGroups, ServerSortOrder sortOrder) {
  ServerRows::Builder rows;
  for (const CoreConfigData& row : servers) addRow(rows, row, nullptr, std::nullopt);
  auto state = std::make_shared<State>();
  state->rows = rows.finish();
  state->sources = makeSources(std::move(sources));
  state->manualGroups = std::move(manualGroups);
  state->sortOrder = sortOrder;
  state_ = std::move(state);
}

bool ServerCatalog::condenseStoredDocument(std::string_view type, std::string_view name, std::string_view data,
                                           std::string& out) {
  // Provider configurations are few, and read through their whole profile.
  if (type == "Remnawave") return false;
  putNumber(out, fingerprintOf(std::optional(data)));
  try {
    // Written straight from where the reading finds the labels.
    readStoredOutboundLabels(data, name, [&out](const StoredOutboundLabelViews& labels) {
      out.push_back(1);
      putText(out, labels.displayName);
      putText(out, labels.protocolLabel);
      out.push_back(labels.description ? 1 : 0);
      if (labels.description) putText(out, *labels.description);
    });
  } catch (const FormatError&) {
    out.push_back(0);
  }
  return true;
}

ServerCatalog ServerCatalog::fromSlice(const CoreConfigSlice& slice) {
  ServerRows::Builder rows;
  SliceReader(slice).addAll(rows);
  auto state = std::make_shared<State>();
  state->rows = rows.finish();
  state->sources = makeSources({});
  return ServerCatalog(std::move(state));
}

ServerCatalog ServerCatalog::copyWith(std::optional<std::vector<CoreConfigData>> servers,
                                      std::optional<std::vector<SubscriptionData>> sources,
                                      std::optional<std::vector<ManualServerGroupData>> manualGroups,
                                      std::optional<ServerSortOrder> sortOrder) const {
  auto next = std::make_shared<State>();
  if (servers) {
    const ServerRows& old = *state_->rows;
    ServerRows::Builder rows;
    for (const CoreConfigData& row : *servers) addRow(rows, row, &old, old.positionOf(row.id));
    next->rows = rows.finish();
  } else {
    next->rows = state_->rows;
  }
  next->sources = sources ? makeSources(std::move(*sources)) : state_->sources;
  next->manualGroups = manualGroups ? std::move(*manualGroups) : state_->manualGroups;
  next->sortOrder = sortOrder.value_or(state_->sortOrder);
  return ServerCatalog(std::move(next));
}

ServerCatalog ServerCatalog::withChangedRows(std::vector<CoreConfigData> changed,
                                             const std::vector<std::int64_t>& removed) const {
  if (changed.empty() && removed.empty()) return *this;
  // One change per id: the last one given.
  std::stable_sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  {
    std::vector<CoreConfigData> unique;
    unique.reserve(changed.size());
    for (CoreConfigData& row : changed) {
      if (!unique.empty() && unique.back().id == row.id) {
        unique.back() = std::move(row);
      } else {
        unique.push_back(std::move(row));
      }
    }
    changed = std::move(unique);
  }
  std::vector<std::int64_t> gone = removed;
  std::sort(gone.begin(), gone.end());
  const ServerRows& base = *state_->rows;
  ServerRows::Builder rows;
  // The list order is found from this snapshot's when that one is already made (so snapshots
  // never hold a chain of earlier ones) and depends on single rows only.
  bool basis = state_->sortOrder != ServerSortOrder::defaultOrder;
  if (basis) {
    std::lock_guard lock(state_->orderMutex);
    basis = state_->servers.has_value();
  }
  // Kept with the rows for snapshots that take them over (see withServersFrom) when few rows
  // changed: more are sorted faster from scratch.
  const bool recorded = changed.size() + gone.size() <= base.size() / 16 + 16;
  const bool mapped = basis || recorded;
  std::vector<std::uint32_t> remap(mapped ? base.size() : 0, kGone);
  const auto moved = [&](std::size_t from, std::size_t to) {
    if (mapped) remap[from] = static_cast<std::uint32_t>(to);
  };
  std::vector<std::uint32_t> changedAt;
  changedAt.reserve(changed.size());
  std::size_t c = 0;
  std::size_t g = 0;
  const auto addChanged = [&](const CoreConfigData& row, std::optional<std::size_t> oldAt) {
    changedAt.push_back(static_cast<std::uint32_t>(rows.size()));
    addRow(rows, row, &base, oldAt);
  };
  const auto& chunks = base.chunks();
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    const ServerRows::Chunk& chunk = *chunks[k];
    const std::size_t start = base.chunkStart(k);
    // Changes up to the next chunk's first id belong to this chunk (new ids below every
    // chunk to the first one).
    const bool lastChunk = k + 1 == chunks.size();
    const std::int64_t nextFirst = lastChunk ? 0 : chunks[k + 1]->rows.front().id;
    const auto belongs = [&](std::int64_t id) { return lastChunk || id < nextFirst; };
    const bool touched = (c < changed.size() && belongs(changed[c].id)) || (g < gone.size() && belongs(gone[g]));
    if (!touched) {
      // Shared as it is; its rows only move.
      for (std::size_t i = 0; i < chunk.rows.size(); ++i) moved(start + i, rows.size() + i);
      rows.addChunk(chunks[k]);
      continue;
    }
    for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
      const std::int64_t id = chunk.rows[i].id;
      while (c < changed.size() && changed[c].id < id) addChanged(changed[c++], std::nullopt);
      while (g < gone.size() && gone[g] < id) ++g;
      if (c < changed.size() && changed[c].id == id) {
        addChanged(changed[c++], start + i);
        continue;
      }
      if (g < gone.size() && gone[g] == id) continue;
      moved(start + i, rows.size());
      rows.addFrom(chunk, i);
    }
    while (c < changed.size() && belongs(changed[c].id)) addChanged(changed[c++], std::nullopt);
    while (g < gone.size() && belongs(gone[g])) ++g;
  }
  while (c < changed.size()) addChanged(changed[c++], std::nullopt);
  auto next = std::make_shared<State>();
  next->rows = rows.finish();
  next->sources = state_->sources;
  next->manualGroups = state_->manualGroups;
  next->sortOrder = state_->sortOrder;
  if (recorded) {
    next->rowChange = std::make_shared<const State::RowChange>(State::RowChange{state_->rows, remap, changedAt});
  }
  if (basis) {
    next->basisState = state_;
    next->basisRemap = std::move(remap);
    next->basisChanged = std::move(changedAt);
  }
  return ServerCatalog(std::move(next));
}

ServerCatalog ServerCatalog::joined(const std::vector<ServerCatalog>& parts) {
  ServerRows::Builder rows;
  for (const ServerCatalog& part : parts) {
    for (const auto& chunk : part.state_->rows->chunks()) rows.addChunk(chunk);
  }
  auto next = std::make_shared<State>();
  next->rows = rows.finish();
  next->sources = makeSources({});
  return ServerCatalog(std::move(next));
}

ServerCatalog ServerCatalog::withServersFrom(const ServerCatalog& other) const {
  auto next = std::make_shared<State>();
  next->rows = other.state_->rows;
  next->sources = state_->sources;
  next->manualGroups = state_->manualGroups;
  next->sortOrder = state_->sortOrder;
  const State::RowChange* change = other.state_->rowChange.get();
  if (change && state_->sortOrder != ServerSortOrder::defaultOrder && change->from.lock() == state_->rows) {
    std::lock_guard lock(state_->orderMutex);
    if (state_->servers) {
      next->basisState = state_;
      next->basisRemap = change->remap;
      next->basisChanged = change->changed;
    }
  }
  return ServerCatalog(std::move(next));
}

const ServerRows& ServerCatalog::rows() const { return *state_->rows; }
const std::vector<SubscriptionData>& ServerCatalog::sources() const { return state_->sources->rows; }
const std::vector<ManualServerGroupData>& ServerCatalog::manualGroups() const { return state_->manualGroups; }
ServerSortOrder ServerCatalog::sortOrder() const { return state_->sortOrder; }
const QHash<std::int64_t, SubscriptionData>& ServerCatalog::sourcesById() const { return state_->sources->byId; }

std::optional<ServerDisplay> ServerCatalog::displayOf(std::int64_t id) const {
  const auto at = state_->rows->positionOf(id);
  if (!at) return std::nullopt;
  return state_->rows->displayAt(*at);
}

ServerDisplay ServerCatalog::display(const CoreConfigData& row) const {
  if (std::optional<ServerDisplay> known = displayOf(row.id)) return std::move(*known);
  return ServerDisplay::fromRow(row);
}

std::optional<CoreConfigData> ServerCatalog::server(std::int64_t id) const {
  const auto at = state_->rows->positionOf(id);
  if (!at) return std::nullopt;
  CoreConfigData row = (*state_->rows)[*at];
  if (!active(row)) return std::nullopt;
  return row;
}

bool ServerCatalog::active(const CoreConfigData& row) const {
  return activeUnder(*state_->sources, row.type, row.subId);
}

bool ServerCatalog::selectable(const CoreConfigData& row) const { return active(row) && display(row).selectable; }

bool ServerCatalog::outboundEligible(const CoreConfigData& row) const {
  return row.type == QLatin1String("outbound") && selectable(row);
}

bool ServerCatalog::isManual(const CoreConfigData& row) { return manualRow(row.type, row.subId); }
bool ServerCatalog::isManualRow(const QString& type, std::int64_t subId) { return manualRow(type, subId); }

std::vector<ManualServerGroupData> ServerCatalog::orderedManualGroups() const { return state_->orderedGroups(); }

const ServerList& ServerCatalog::servers() const {
  const State& s = *state_;
  std::lock_guard lock(s.orderMutex);
  if (!s.servers) {
    std::optional<std::vector<std::uint32_t>> order = s.orderFromBasis();
    if (!order) order = s.fullOrder();
    s.basisState.reset();
    s.basisRemap = {};
    s.basisChanged = {};
    ServerList list;
    list.rows_ = s.rows;
    list.order_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(*order));
    s.servers = std::move(list);
  }
  return *s.servers;
}

}  // namespace tovik
