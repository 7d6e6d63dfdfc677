/*
 * Keeps row heights beside a Fenwick tree of their sums, so that changing one height, summing the
 * heights above a row and finding the row at a position each take logarithmic time.
 */
#include "pages/shared/rows/row_offsets.h"

#include <algorithm>

namespace tovik {

void RowOffsets::reset(int count, const std::function<int(int)>& heightOf) {
  count = std::max(count, 0);
  heights_.assign(static_cast<std::size_t>(count), 0);
  tree_.assign(static_cast<std::size_t>(count) + 1, 0);
  for (int i = 0; i < count; ++i) {
    heights_[static_cast<std::size_t>(i)] = std::max(heightOf(i), 0);
    // Added, not assigned: the node already holds the sums its children, all at lower positions,
    // handed up.
    tree_[static_cast<std::size_t>(i) + 1] += heights_[static_cast<std::size_t>(i)];
    // Linear build: each node hands its sum to its parent.
    const std::size_t parent =
        (static_cast<std::size_t>(i) + 1) + ((static_cast<std::size_t>(i) + 1) & (~static_cast<std::size_t>(i)));
    if (parent <= static_cast<std::size_t>(count)) tree_[parent] += tree_[static_cast<std::size_t>(i) + 1];
  }
}

void RowOffsets::setHeight(int index, int height) {
  if (index < 0 || index >= count()) return;
  height = std::max(height, 0);
  const std::int64_t delta = height - heights_[static_cast<std::size_t>(index)];
  if (delta == 0) return;
  heights_[static_cast<std::size_t>(index)] = height;
  // Adding the lowest set bit climbs through the nodes whose range covers this row: 3, 4, 8.
  for (std::size_t i = static_cast<std::size_t>(index) + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

std::int64_t RowOffsets::top(int index) const {
  std::int64_t sum = 0;
  // An index equal to the count gives the height of all rows.
  for (std::size_t i = static_cast<std::size_t>(std::clamp(index, 0, count())); i > 0; i -= i & (~i + 1))
    sum += tree_[i];
  return sum;
}

int RowOffsets::indexAt(std::int64_t y) const {
  if (heights_.empty()) return -1;
  if (y < 0) y = 0;
  // The largest position whose prefix sum is <= y: the rows before it end at or above y.
  std::size_t position = 0;
  std::size_t step = 1;
  while (step * 2 < tree_.size()) step *= 2;
  for (; step > 0; step /= 2) {
    // With three rows of 40, y = 40 skips 80 at node 2, takes 40 at node 1 and answers row 1: a
    // boundary belongs to the row below.
    if (position + step < tree_.size() && tree_[position + step] <= y) {
      position += step;
      y -= tree_[position];
    }
  }
  return std::min(static_cast<int>(position), count() - 1);
}

}  // namespace tovik
