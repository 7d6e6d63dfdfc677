#pragma once

// The rows of a catalogue snapshot with their displays, immutable once built. The rows are kept
// in chunks of about a thousand that snapshots share: a snapshot made from another by a few
// changed rows copies only the chunks that hold them, so a change to one row of a list of
// a hundred thousand costs a thousand rows, not all of them.
//
// A row is kept compact: its numbers, its name and shown texts as places in one text buffer of
// its chunk, and its few repeated texts (type, tags, icon, protocol label) as places in its
// chunk's table of texts. Rows and displays are handed out by value, made from that on request;
// their texts share the chunk's buffers, so making one allocates nothing.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/db/core_config_row.h"
#include "service/servers/catalog/server_display.h"

namespace tovik {

class ServerRows {
 public:
  static constexpr std::size_t kChunkRows = 1024;

  class Chunk {
   public:
    // Where a text lies in the chunk's buffer.
    struct Text {
      std::uint32_t at = 0;
      std::uint32_t size = 0;
    };
    struct Row {
      std::int64_t id = 0;
      std::int64_t delay = 0;
      std::int64_t subId = 0;
      std::int64_t manualGroupId = 0;
      std::int64_t manualSortOrder = 0;
      std::size_t fingerprint = 0;  // of the row's stored document
      Text name;
      Text shownName;  // the display's name: a place in the name when it is the name or its end
      Text description;
      std::uint16_t type = 0;  // places in texts
      std::uint16_t tags = 0;
      std::uint16_t icon = 0;
      // A chunk has at most four texts a row and the empty one, so a place takes 13 bits; the
      // flags share its 16, which keeps a row at 80 bytes.
      std::uint16_t protocol : 13 = 0;
      std::uint16_t hasManualGroup : 1 = 0;
      std::uint16_t favorite : 1 = 0;
      std::uint16_t selectable : 1 = 0;
    };
    static_assert(kChunkRows * 4 + 1 < (1u << 13), "a chunk's text places must fit in 13 bits");

    std::size_t size() const { return rows.size(); }
    std::int64_t idAt(std::size_t at) const { return rows[at].id; }
    const QString& typeAt(std::size_t at) const { return texts[rows[at].type]; }
    QStringView view(Text place) const { return QStringView(buffer).sliced(place.at, place.size); }
    // The text as a string of its own that shares the buffer: a copy only when changed.
    QString text(Text place) const;
    // The row without its stored document.
    CoreConfigData record(std::size_t at) const;
    ServerDisplay display(std::size_t at) const;

    std::vector<Row> rows;
    std::vector<QString> texts;  // the repeated texts of the rows, each once
    // The rows' names, shown names and descriptions one after another, each followed by a zero
    // so that a text handed out ends like any string's.
    QString buffer;
  };

  // A row handed out by value, for the -> of an iterator.
  struct RowArrow {
    CoreConfigData row;
    const CoreConfigData* operator->() const { return &row; }
  };

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = CoreConfigData;
    using difference_type = std::ptrdiff_t;
    using pointer = RowArrow;
    using reference = CoreConfigData;

    const_iterator() = default;
    const_iterator(const ServerRows* rows, std::size_t at) : rows_(rows), at_(at) {}
    reference operator*() const { return (*rows_)[at_]; }
    pointer operator->() const { return {(*rows_)[at_]}; }
    reference operator[](difference_type n) const { return (*rows_)[at_ + n]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++at_;
      return old;
    }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator old = *this;
      --at_;
      return old;
    }
    const_iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    const ServerRows* rows_ = nullptr;
    std::size_t at_ = 0;
  };

  // Collects rows and whole chunks, in order, into new rows.
  class Builder {
   public:
    Builder();
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // A row (its stored document is not kept) with its display and the fingerprint of its
    // stored document.
    void add(const CoreConfigData& row, const ServerDisplay& display, std::size_t fingerprint);
    // The same from texts held elsewhere (the row's own name is not read): a reader of many rows
    // decodes each row's texts into buffers it keeps, and they are copied from there.
    struct Shown {
      QStringView name;  // the row's name
      QStringView shownName;
      QStringView icon;
      QStringView protocol;
      QStringView description;
      bool selectable = false;
    };
    void add(const CoreConfigData& row, const Shown& shown, std::size_t fingerprint);
    // A row of another chunk, as it is.
    void addFrom(const Chunk& chunk, std::size_t at);
    // A chunk of other rows, shared as it is.
    void addChunk(std::shared_ptr<const Chunk> chunk);
    std::size_t size() const { return size_; }
    // Rows that many threads may hold.
    std::shared_ptr<const ServerRows> finish();

   private:
    struct Texts;
    Chunk::Row& open_();
    std::uint16_t place_(QStringView text, int column);
    Chunk::Text keep_(QStringView text);
    Chunk::Text shownPlace_(Chunk::Text namePlace, QStringView name, QStringView shown);
    void close_();
    std::unique_ptr<ServerRows> rows_ = std::make_unique<ServerRows>();
    std::unique_ptr<Chunk> openChunk_;
    std::unique_ptr<Texts> texts_;
    std::size_t size_ = 0;
  };

  std::size_t size() const { return starts_.empty() ? 0 : starts_.back(); }
  bool empty() const { return size() == 0; }
  CoreConfigData operator[](std::size_t at) const;
  CoreConfigData front() const { return (*this)[0]; }
  CoreConfigData back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  ServerDisplay displayAt(std::size_t at) const;
  std::int64_t idAt(std::size_t at) const;
  std::optional<std::size_t> positionOf(std::int64_t id) const;
  // Whether the rows are in ascending id order; otherwise idOrder gives the positions by id.
  bool idOrdered() const { return byId_.empty(); }
  const std::vector<std::pair<std::int64_t, std::uint32_t>>& idOrder() const { return byId_; }

  const std::vector<std::shared_ptr<const Chunk>>& chunks() const { return chunks_; }
  // The position of each chunk's first row.
  std::size_t chunkStart(std::size_t chunk) const { return starts_[chunk]; }
  // The chunk that holds a position, and the row's place in it.
  std::pair<const Chunk*, std::size_t> locate(std::size_t at) const;

 private:
  std::vector<std::shared_ptr<const Chunk>> chunks_;
  std::vector<std::size_t> starts_;                           // one more than chunks: the last is the row count
  std::vector<std::pair<std::int64_t, std::uint32_t>> byId_;  // only when rows are not in id order
};

}  // namespace tovik
