#pragma once

// The tops of a long list of rows of known heights: change one height, find a row's top or the
// row at a height, each in logarithmic time, so a list of 100,000 rows stays quick to scroll.

#include <cstdint>
#include <functional>
#include <vector>

namespace tovik {

class RowOffsets {
 public:
  // count rows; heightOf(i): the height of row i (negative heights count as 0).
  void reset(int count, const std::function<int(int)>& heightOf);

  int count() const { return static_cast<int>(heights_.size()); }
  int height(int index) const { return heights_[static_cast<std::size_t>(index)]; }
  void setHeight(int index, int height);
  // The sum of the heights of the rows before index (index == count: the whole height).
  std::int64_t top(int index) const;
  std::int64_t total() const { return top(count()); }
  // The row that covers y (0 for y < 0, the last row for y past the end, -1 when empty); rows
  // of height 0 are skipped.
  int indexAt(std::int64_t y) const;

 private:
  std::vector<int> heights_;
  std::vector<std::int64_t> tree_;  // a Fenwick tree over heights_, 1-based
};

}  // namespace tovik
