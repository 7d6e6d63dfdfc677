/*
 * Turns window sizes, label widths, text scale and platform into the numbers that toasts and
 * dialogs are laid out with. Each function fills a plain struct from its arguments and keeps no
 * state, and the shared rules for button height, close button size and pinned actions are called
 * by the larger ones. Widths are held at zero or above, so a window narrower than its margins
 * gives 0 and not a negative size.
 */
#include "pages/shared/feedback_layout.h"

#include <algorithm>
#include <cmath>

namespace tovik {

ToastLayout toastLayout(double windowWidth) {
  ToastLayout layout;
  layout.compact = windowWidth < 600;
  layout.maxWidth = std::max(0.0, windowWidth - 32);
  if (!layout.compact) layout.maxWidth = std::min(layout.maxWidth, 420.0);
  // A compact toast has equal minimum and maximum widths, so it is fixed: a window of 400 gives
  // 368 for both.
  layout.minWidth = layout.compact ? layout.maxWidth : std::min(layout.maxWidth, 320.0);
  layout.placement = layout.compact ? ToastLayout::Placement::bottomCenter : ToastLayout::Placement::bottomRight;
  return layout;
}

double dialogButtonMinHeight(double windowWidth, TargetPlatform platform) {
  return std::max(windowWidth > 720 ? 42.0 : 48.0, platformMinimumTapSize(platform));
}

// A label 60.3 wide gives 61 + 32 = 93, or 95 with an outline. Rounding up keeps a fractional
// label width from being cut.
double dialogActionWidth(double labelWidth, bool outline) { return std::ceil(labelWidth) + 32 + (outline ? 2 : 0); }

double dialogCloseButtonSize(TargetPlatform platform) { return std::max(40.0, platformMinimumTapSize(platform)); }

ConfirmDialogLayout confirmDialogLayout(double windowWidth, double windowHeight, double availableWidth,
                                        double cancelLabelWidth, double confirmLabelWidth, TargetPlatform platform) {
  ConfirmDialogLayout layout;
  const double w = std::min(windowWidth, availableWidth);
  layout.width = std::clamp(w - 32, 0.0, 520.0);
  layout.maxHeight = windowHeight * 0.9;
  layout.closeSize = dialogCloseButtonSize(platform);
  const double both = dialogActionWidth(cancelLabelWidth, true) + dialogActionWidth(confirmLabelWidth, false) + 10;
  // From 560 on the width is always 520, so the two buttons and their gap have 520 - 48 = 472 to
  // share. Labels of 100 and 120 need 134 + 152 + 10 = 296 and stay side by side.
  layout.stacked = w < 560 || both > layout.width - 48;
  // The corners follow the whole window's width, while the stacking above follows the narrower of
  // window and available width.
  layout.cornerRadius = windowWidth >= 640 ? 8 : 0;
  return layout;
}

PermissionDialogLayout permissionDialogLayout(double windowWidth, double windowHeight) {
  PermissionDialogLayout layout;
  layout.maxWidth = std::clamp(windowWidth - 32, 0.0, 440.0);
  layout.minWidth = std::min(320.0, layout.maxWidth);
  layout.descriptionMaxHeight = windowHeight * 0.48;
  return layout;
}

AppDialogFrameLayout appDialogFrameLayout(double windowWidth, double windowHeight, double keyboardInset,
                                          double safeBottom, double frameMaxWidth) {
  AppDialogFrameLayout layout;
  layout.compact = windowWidth <= 720;
  // The safe area counts only while the keyboard is closed; an open keyboard already sets the
  // bottom padding.
  const double extra = layout.compact && keyboardInset == 0 ? safeBottom : 0;
  if (layout.compact) {
    layout.paddingBottom = keyboardInset;
  } else {
    layout.paddingLeft = layout.paddingTop = layout.paddingRight = 20;
    layout.paddingBottom = 20 + keyboardInset;
  }
  layout.maxWidth = layout.compact ? windowWidth : frameMaxWidth;
  // In a compact window of 400 by 800 with a safe bottom of 34, the limits are 854, 768 and 754,
  // so 754 holds. With a keyboard of 300 they become 820, 468 and 720, and the space above the
  // keyboard decides.
  layout.maxHeight = std::min({820 + extra, std::max(0.0, windowHeight - keyboardInset - 32),
                               windowHeight * (layout.compact ? 0.9 : 0.86) + extra});
  return layout;
}

bool actionsStayPinned(double availableHeight, double textScale) {
  return availableHeight >= 380 && 14 * textScale <= 28;
}

AppDialogBodyLayout appDialogBodyLayout(double windowWidth, double availableHeight, double textScale,
                                        TargetPlatform platform) {
  AppDialogBodyLayout layout;
  layout.compact = windowWidth < 640;
  layout.cornerRadius = layout.compact ? 0 : 8;
  layout.actionsPinned = actionsStayPinned(availableHeight, textScale);
  layout.closeSize = dialogCloseButtonSize(platform);
  layout.headerEndPadding = layout.closeSize - 16;
  // The button height changes at 720, not at this layout's 640, so a window 700 wide has the wide
  // layout but buttons of at least 48.
  layout.actionMinHeight = dialogButtonMinHeight(windowWidth, platform);
  return layout;
}

ConfirmationDialogLayout confirmationDialogLayout(std::optional<double> windowWidth, double windowHeight,
                                                  double cancelLabelWidth, double confirmLabelWidth, double textScale,
                                                  TargetPlatform platform) {
  ConfirmationDialogLayout layout;
  // Not-a-number is sorted out here because comparisons with it are false, which would make an
  // unknown width look narrow in the tests below.
  const bool known = windowWidth && !std::isnan(*windowWidth);
  layout.compact = isCompactLayout(windowWidth);
  layout.width = known ? std::clamp(*windowWidth - 32, 0.0, 520.0) : 520.0;
  layout.maxHeight = std::min(windowHeight * (layout.compact ? 0.9 : 0.86), 820.0);
  layout.cornerRadius = !known || *windowWidth >= 640 ? 8 : 0;
  const double available = layout.width - 2 * ConfirmationDialogMetrics::padding;
  // The 30 equals buttonPadding on both sides of a label. At the full width of 520 there is room
  // for 472, so labels of 230 and 190 need 260 + 220 + 10 = 490 and are stacked.
  const double both = (cancelLabelWidth + 30) + (confirmLabelWidth + 30) + ConfirmationDialogMetrics::buttonGap;
  const bool wideEnough = !known || *windowWidth >= 560;
  layout.stacked = !(wideEnough && both <= available);
  // The test uses the height limit, not the window: a wide window 400 high allows 344, below the
  // 380 needed, so the buttons scroll with the text.
  layout.buttonsPinned = actionsStayPinned(layout.maxHeight, textScale);
  layout.closeSize = dialogCloseButtonSize(platform);
  layout.buttonMinHeight = std::max(layout.compact ? 42.0 : 40.0, platformMinimumTapSize(platform));
  return layout;
}

}  // namespace tovik
