/*
 * Turns an available height and a window width into the workspace's measurements. Paddings and
 * gaps are scaled first, because their sum decides the smallest layout height, and the cap and
 * scroll flag follow from that height.
 */
#include "pages/shared/widgets/json_editor_workspace_layout.h"

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kScaleHeight = 240;
constexpr double kEditorReserve = 160;
constexpr double kMinimumContent = 256;  // the editor's 160 and 96 for header and footer
constexpr double kCompactWidth = 720;

}  // namespace

JsonEditorWorkspaceLayout JsonEditorWorkspaceLayout::compute(double available, double windowWidth) {
  const double h = std::isnan(available) ? 0 : std::max(0.0, available);
  JsonEditorWorkspaceLayout layout;
  // Full size from 240 up; at 120 the scale is 0.5 and the extras shrink from 51 to 25.5.
  layout.scale = std::min(1.0, h / kScaleHeight);
  layout.topPadding = 16 * layout.scale;
  layout.headerGap = 16 * layout.scale;
  layout.footerGap = 7 * layout.scale;
  layout.bottomPadding = 12 * layout.scale;
  const double extras = layout.topPadding + layout.headerGap + layout.footerGap + layout.bottomPadding;
  layout.layoutHeight = std::max(h, extras + kMinimumContent);
  const double content = layout.layoutHeight - extras;
  // A quarter each applies from a content height of 320; below that the second term is smaller and
  // keeps 160 for the editor. At the minimum of 256 it gives 48.
  layout.partCap = std::min(content / 4, (content - kEditorReserve) / 2);
  // A width that is not a number counts as wide.
  layout.sidePadding = windowWidth <= kCompactWidth ? 14 : 28;
  layout.scrolls = h < layout.layoutHeight;
  return layout;
}

}  // namespace tovik
