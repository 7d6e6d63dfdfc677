/*
 * Turns a width, a step or a place in a list into the sizes and marks of the setup screens, from
 * the arguments alone.
 */
#include "pages/launch/setup/setup_layout_rules.h"

namespace tovik {

bool setupIsCompact(std::optional<double> width) { return width.has_value() && *width <= 720; }

SetupStepMark setupStepMark(int step, SetupStep current) {
  // The complete step lies after both numbered steps.
  const int currentNumber = current == SetupStep::welcome ? 1 : current == SetupStep::configuration ? 2 : 3;
  if (step < currentNumber) return SetupStepMark::done;
  if (step == currentNumber) return SetupStepMark::current;
  return SetupStepMark::later;
}

int setupContentTopInset(SetupStep step, bool compact) {
  const bool welcome = step == SetupStep::welcome;
  if (compact) return welcome ? 32 : 24;
  return welcome ? 46 : 48;
}

// The values are positional and must keep the field order of SetupMetrics; the last, 14 or 28, is
// selectorSideInset.
SetupMetrics setupMetrics(bool compact) {
  if (compact) return {620, 28, 62, 16, 24, 12, 46, 26, 36, 24, 30, 14};
  return {808, 36, 68, 18, 26, 18, 44, 24, 34, 20, 28, 28};
}

// With a count of 1, index 0 is first and last, so the tile is rounded at both ends.
ChoiceTileFrame choiceTileFrame(int index, int count) {
  ChoiceTileFrame frame;
  frame.topLine = index == 0;
  frame.roundTop = index == 0;
  frame.roundBottom = index == count - 1;
  return frame;
}

}  // namespace tovik
