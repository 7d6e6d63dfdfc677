#pragma once

// Typed names for the looks the style sheet gives widgets: a kit role (the shape of a surface or
// control), a button variant, a palette colour for the text and a text token. Each enumerator is
// the name the style sheet selects on, from one table per kind, so a widget can only ask for a
// look that exists and a look without a rule fails a test.

#include <QString>
#include <span>

#include "pages/theme/app_palette.h"
#include "pages/theme/app_typography.h"

class QWidget;

namespace tovik {

// Surfaces and controls with a rule of their own in the style sheet.
#define TOVIK_KIT_ROLES(X)                                                                                           \
  X(page)                                                                                                            \
  X(card)                                                                                                            \
  X(appBar)                                                                                                          \
  X(actionBar)                                                                                                       \
  X(toast) X(confirmationDialog) X(permissionDialog) X(appDialog) X(callout) X(errorCallout) X(shareLink)            \
      X(closeButton) X(dialogAction) X(setupAction) X(setupLink) X(settingSelect) X(latencyPill) X(circleAction)     \
          X(controlFrame) X(searchField) X(neutralBadge) X(errorBadge) X(actionChip) X(successPanel) X(neutralPanel) \
              X(smallAction) X(selectList)

// Push button looks besides the default filled one.
#define TOVIK_BUTTON_VARIANTS(X) X(outline) X(destructive) X(secondary) X(ghost) X(text)

#define TOVIK_STYLE_ENUMERATOR(name) name,
#define TOVIK_PALETTE_ENUMERATOR(name, light, dark) name,
#define TOVIK_TOKEN_ENUMERATOR(name, size, weight) name,

enum class KitRole { TOVIK_KIT_ROLES(TOVIK_STYLE_ENUMERATOR) };
enum class ButtonVariant { TOVIK_BUTTON_VARIANTS(TOVIK_STYLE_ENUMERATOR) };
// One per palette field.
enum class ColorRole { TOVIK_APP_PALETTE_FIELDS(TOVIK_PALETTE_ENUMERATOR) };
// One per text token, the derived tokens last.
enum class TextToken {
  TOVIK_TEXT_TOKENS(TOVIK_TOKEN_ENUMERATOR) homeActionLabel,
  homeConnectionDetail,
  homeConnectionStatus,
  homeConnectionClock,
  serverLatency,
};

#undef TOVIK_STYLE_ENUMERATOR
#undef TOVIK_PALETTE_ENUMERATOR
#undef TOVIK_TOKEN_ENUMERATOR

// The style-sheet names.
QString styleName(KitRole role);
QString styleName(ButtonVariant variant);
QString styleName(ColorRole role);
QString styleName(TextToken token);

// Every value of a kind, in declaration order.
std::span<const KitRole> allKitRoles();
std::span<const ButtonVariant> allButtonVariants();
std::span<const ColorRole> allColorRoles();
std::span<const TextToken> allTextTokens();

// Set the look and let the style sheet apply it again (a property change alone does not).
void setKitRole(QWidget* widget, KitRole role);
void setVariant(QWidget* widget, ButtonVariant variant);
void setColorRole(QWidget* widget, ColorRole role);
void setTextStyle(QWidget* widget, TextToken token);
// Both at once: the widget is styled again once, not once for each (rows made as a list scrolls
// set both on every label).
void setTextStyleAndColor(QWidget* widget, TextToken token, ColorRole role);
// Sets the widget's text in the kit's monospace family (configuration text, JSON, logs), so
// that indentation and columns line up; its token still gives the size and weight.
void setMonospace(QWidget* widget);
// Sets the widget's digits one width each (its other characters keep their family), so that
// numbers in a column, such as latencies, line up and do not shift as they change.
void setTabularDigits(QWidget* widget);
// A slider whose filled part starts where its row is read from: a style sheet can only tell a
// slider's left part from its right one, so a slider laid out right to left carries a mark
// (kept up to date when its direction changes) under which the two parts swap colours.
void setFillFromReadingStart(QWidget* slider);

}  // namespace tovik
