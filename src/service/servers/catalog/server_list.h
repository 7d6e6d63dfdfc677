#pragma once

// The active rows of a catalogue snapshot in list order, or any part of them (a group of the
// server lists): a read-only view over the snapshot's rows by position, which holds what it
// shows, so it can outlive the snapshot it came from. Rows are handed out by value (see
// ServerRows); a view costs four bytes a row, and copies of it share its positions.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "core/db/core_config_row.h"
#include "service/servers/catalog/server_rows.h"

namespace tovik {

class ServerCatalog;

// Rows of a snapshot by position: a read-only view that holds what it shows.
class ServerList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = CoreConfigData;
    using difference_type = std::ptrdiff_t;
    using pointer = ServerRows::RowArrow;
    using reference = CoreConfigData;

    const_iterator() = default;
    const_iterator(const ServerRows* rows, const std::uint32_t* at) : rows_(rows), at_(at) {}
    reference operator*() const { return (*rows_)[*at_]; }
    pointer operator->() const { return {(*rows_)[*at_]}; }
    reference operator[](difference_type n) const { return (*rows_)[at_[n]]; }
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
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    const ServerRows* rows_ = nullptr;
    const std::uint32_t* at_ = nullptr;
  };

  ServerList() = default;
  // The rows at these positions of `rows`, in the order given.
  ServerList(std::shared_ptr<const ServerRows> rows, std::vector<std::uint32_t> positions)
      : rows_(std::move(rows)), order_(std::make_shared<const std::vector<std::uint32_t>>(std::move(positions))) {}

  // Other positions of the same rows, in the order given.
  ServerList withPositions(std::vector<std::uint32_t> positions) const { return {rows_, std::move(positions)}; }

  const_iterator begin() const { return const_iterator(rows_.get(), positions().data()); }
  const_iterator end() const { return const_iterator(rows_.get(), positions().data() + size()); }
  std::size_t size() const { return positions().size(); }
  bool empty() const { return size() == 0; }
  CoreConfigData operator[](std::size_t i) const { return (*rows_)[positions()[i]]; }
  CoreConfigData front() const { return (*this)[0]; }
  CoreConfigData back() const { return (*this)[size() - 1]; }
  std::int64_t idAt(std::size_t i) const { return rows_->idAt(positions()[i]); }
  ServerDisplay displayAt(std::size_t i) const { return rows_->displayAt(positions()[i]); }
  // The rows the positions refer to (null for a default-made list).
  const std::shared_ptr<const ServerRows>& rows() const { return rows_; }
  // Positions in the snapshot's rows, in list order.
  const std::vector<std::uint32_t>& positions() const {
    static const std::vector<std::uint32_t> none;
    return order_ ? *order_ : none;
  }

  // This very view again: the same rows and the same shared positions. Reads no row, so it is
  // the cheap test for "nothing changed".
  bool sameView(const ServerList& other) const { return rows_ == other.rows_ && order_ == other.order_; }
  // The same rows with the same values in the same order, wherever they are kept.
  friend bool operator==(const ServerList& a, const ServerList& b);

 private:
  friend class ServerCatalog;
  std::shared_ptr<const ServerRows> rows_;
  std::shared_ptr<const std::vector<std::uint32_t>> order_;
};

}  // namespace tovik
