#pragma once

// The size and placement rules of toasts and dialogs, as plain functions of the window's size,
// so that they are tested without widgets and every widget of the kit uses the same numbers.

#include <optional>

#include "pages/theme/app_layout.h"

namespace tovik {

// --- Toasts ---------------------------------------------------------------------------------

struct ToastLayout {
  enum class Placement { bottomCenter, bottomRight };
  bool compact = false;
  double minWidth = 0;
  double maxWidth = 0;
  Placement placement = Placement::bottomRight;
  friend bool operator==(const ToastLayout&, const ToastLayout&) = default;
};

// Compact under 600: as wide as the window less 32, bottom-centred; otherwise 320 to 420 wide
// (never more than the window less 32), bottom-right.
ToastLayout toastLayout(double windowWidth);

struct ToastMetrics {
  static constexpr int paddingStart = 16;
  static constexpr int paddingTop = 14;
  static constexpr int paddingEnd = 36;
  static constexpr int paddingBottom = 14;
  static constexpr int iconSize = 18;
  static constexpr int iconGap = 10;
  static constexpr int durationMs = 2000;
};

// --- Buttons and close buttons of dialogs ---------------------------------------------------

// 42 when the window is wider than 720, else 48, raised to the platform minimum.
double dialogButtonMinHeight(double windowWidth, TargetPlatform platform = currentTargetPlatform());

// A dialog action's width: its label's laid-out width rounded up plus 32 (plus 2 more for the
// outline of an outlined button, which the button then spends on its border).
double dialogActionWidth(double labelWidth, bool outline);

// The close button: at least 40, at least the platform minimum.
double dialogCloseButtonSize(TargetPlatform platform = currentTargetPlatform());

// --- The two-button confirmation of ContextAlert --------------------------------------------

struct ConfirmDialogLayout {
  double width = 0;  // D
  double maxHeight = 0;
  bool stacked = false;  // each button full width, cancel above confirm
  double cornerRadius = 0;
  double closeSize = 40;
  friend bool operator==(const ConfirmDialogLayout&, const ConfirmDialogLayout&) = default;
};

// `cancelLabelWidth` and `confirmLabelWidth` are the labels' laid-out widths.
ConfirmDialogLayout confirmDialogLayout(double windowWidth, double windowHeight, double availableWidth,
                                        double cancelLabelWidth, double confirmLabelWidth,
                                        TargetPlatform platform = currentTargetPlatform());

// --- The permission dialog ------------------------------------------------------------------

struct PermissionDialogLayout {
  double minWidth = 0;
  double maxWidth = 0;
  double descriptionMaxHeight = 0;
  friend bool operator==(const PermissionDialogLayout&, const PermissionDialogLayout&) = default;
};

PermissionDialogLayout permissionDialogLayout(double windowWidth, double windowHeight);

// --- The adaptive dialog: frame and body ----------------------------------------------------

struct AppDialogFrameLayout {
  bool compact = false;
  double paddingLeft = 0, paddingTop = 0, paddingRight = 0, paddingBottom = 0;
  double maxWidth = 0;
  double maxHeight = 0;
  friend bool operator==(const AppDialogFrameLayout&, const AppDialogFrameLayout&) = default;
};

// `keyboardInset` is the bottom view inset; `safeBottom` the bottom safe-area padding.
AppDialogFrameLayout appDialogFrameLayout(double windowWidth, double windowHeight, double keyboardInset = 0,
                                          double safeBottom = 0, double frameMaxWidth = 540);

struct AppDialogBodyLayout {
  bool compact = false;  // centred header, stacked full-width actions, square corners
  double cornerRadius = 8;
  bool actionsPinned = false;  // actions stay below a scrolling header and content
  double closeSize = 40;
  double headerEndPadding = 24;
  double actionMinHeight = 42;
  friend bool operator==(const AppDialogBodyLayout&, const AppDialogBodyLayout&) = default;
};

// Pinned actions need at least 380 of height for the body and a text scale that keeps 14 px
// at most 28 px.
bool actionsStayPinned(double availableHeight, double textScale);

AppDialogBodyLayout appDialogBodyLayout(double windowWidth, double availableHeight, double textScale = 1.0,
                                        TargetPlatform platform = currentTargetPlatform());

// --- AppConfirmationDialog ------------------------------------------------------------------

struct ConfirmationDialogLayout {
  bool compact = false;
  double width = 0;
  double maxHeight = 0;
  double cornerRadius = 0;
  bool stacked = false;
  bool buttonsPinned = false;
  double closeSize = 40;
  double buttonMinHeight = 40;
  friend bool operator==(const ConfirmationDialogLayout&, const ConfirmationDialogLayout&) = default;
};

struct ConfirmationDialogMetrics {
  static constexpr int margin = 16;  // from the window's sides
  static constexpr int marginTopBottom = 24;
  static constexpr int padding = 24;
  static constexpr int gap = 8;
  static constexpr int buttonGap = 10;
  static constexpr int buttonPadding = 15;
  static constexpr int pillRadius = 24;
  static constexpr int outlineRadius = 7;
};

// A window width that is not a number (absent) counts as wide. `availableHeight` is the height
// the dialog may take; label widths are the laid-out widths of the two labels.
ConfirmationDialogLayout confirmationDialogLayout(std::optional<double> windowWidth, double windowHeight,
                                                  double cancelLabelWidth, double confirmLabelWidth,
                                                  double textScale = 1.0,
                                                  TargetPlatform platform = currentTargetPlatform());

}  // namespace tovik
