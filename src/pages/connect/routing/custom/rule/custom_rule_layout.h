#pragma once

// The rule page's sizes as rules of the window width.

namespace tovik {

inline constexpr int kRuleConditionHeaderHeight = 56;
inline constexpr int kRuleActionSegmentHeight = 38;
inline constexpr int kRuleChipGap = 6;
// The width a row's remove button takes, kept free on rows without one so the fields align.
inline constexpr int kRuleRemoveButtonWidth = 34;
// The highest the suggestion list under a field grows.
inline constexpr int kRuleSuggestionsMaxHeight = 240;
inline constexpr int kRuleBodyMaxWidth = 1220;
inline constexpr int kRuleActionsMaxWidth = 1120;

// Whether the card header ("Edit rule" and its description) shows: only above 720.
bool ruleCardHeaderShown(int windowWidth);
// The body's side padding: 16 up to 720, 28 above.
int ruleBodySidePadding(int windowWidth);

}  // namespace tovik
