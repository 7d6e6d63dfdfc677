#pragma once

// The sizes and arrangement rules of the setup screens, as plain functions the widgets call.

#include <optional>

#include "service/manager/setup/setup_service.h"

namespace tovik {

// Compact up to 720 px; a width that is not known counts as wide.
bool setupIsCompact(std::optional<double> width);

// How the step indicator draws step 1 or 2 while `current` is shown: a check mark before the
// current step, the filled number on the current one, the ringed number after it.
enum class SetupStepMark { done, current, later };
SetupStepMark setupStepMark(int step, SetupStep current);

// The top inset of the step's content: compact bodies 32 on welcome and 24 otherwise; the wide
// content column 46 on welcome and 48 otherwise.
int setupContentTopInset(SetupStep step, bool compact);

// The sizes that differ between the compact and the wide form.
struct SetupMetrics {
  int bodyMaxWidth;  // compact body column (the wide content column is 760)
  int bodyBottomInset;
  int rowMinHeight;
  int rowVerticalInset;
  int rowIconSize;
  int rowIconGap;
  int buttonMinHeight;
  int markGap;            // under the product mark
  int subtitleGap;        // under the subtitle
  int pointSpacing;       // between the two points
  int linkGap;            // above the privacy link
  int selectorSideInset;  // the interface list's side insets
};
SetupMetrics setupMetrics(bool compact);

// The frame of choice tile `index` of `count` in one framed list: every tile has lines at its
// sides and bottom; the first also at the top with rounded top corners; the last has rounded
// bottom corners.
struct ChoiceTileFrame {
  bool topLine = false;
  bool roundTop = false;
  bool roundBottom = false;
  bool operator==(const ChoiceTileFrame&) const = default;
};
ChoiceTileFrame choiceTileFrame(int index, int count);

}  // namespace tovik
