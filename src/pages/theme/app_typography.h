/*
 * Keeps the text styles in one macro list, so that a single row of name, size and weight yields a
 * token's accessor, its definition and its entry in the name table. Views take a token by
 * accessor, or by name through find(), and pass it to font(), which adds the families and returns
 * a QFont. The two role tables map toolkit role names onto the same tokens, so editing one row
 * alters every role that points at it. Tokens are shared const objects with static lifetime; a
 * variation is made by copying one and changing the copy.
 */
#pragma once

// The named text styles of every screen. A token fixes size and weight (and, for a few, a
// family); colour comes from the palette where the text is drawn.

#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

namespace tovik {

// A plain value without a constructor: style() in the source file fills it by position as size,
// weight, family, so reordering the fields or putting a new one between them changes what those
// initialisers mean. Copying and then altering is how a token is derived from another;
// serverLatency() copies 12/600 and sets the size to 11. The weight check sits in style(), not
// here, so a TextStyle put together by hand reaches font() with whatever numbers it was given.
struct TextStyle {
  // Handed to QFont::setPixelSize, not to a point size, so the number does not follow the screen's
  // dots per inch the way points do. Qt accepts only sizes above zero there. The list runs from 40
  // for setupDesktopTitle down to 10 for compactSourceMetadata. The default pair of 14 and 400
  // equals tokens such as dialogBody, so a TextStyle made without arguments looks like ordinary
  // dialog text.
  int size = 14;                  // logical pixels
  // Uses the same scale as QFont::Weight, where 400 is normal and 700 is bold, which is why font()
  // can cast the number without converting it. Tokens made through style() must have a multiple of
  // 100; the list itself uses 400, 500, 600 and 700. A weight that breaks the rule still compiles
  // and throws std::logic_error when that token is first asked for, or when all() first builds the
  // whole table, so a bad row shows up at run time and not in the build.
  int weight = 400;               // 100 ... 900
  // Tokens from the list leave this absent, and font() then puts its defaultFamily first, so the
  // same token can be drawn in either family: code() with the default argument starts with Geist,
  // and with AppFontFamily::mono it starts with Geist Mono. A family set here wins over
  // defaultFamily. That is the case for the four home tokens, three with sans and the clock with
  // mono, and their family therefore stays the same whatever the caller passes.
  std::optional<QString> family;  // absent: the theme's family

  // Compares all three fields, and a field added later joins in without further work. Equality
  // means the same style, not the same token: badge() and pageAction() are both 12/600 without a
  // family and compare equal, though they are separate objects that can diverge with an edit to
  // either row. In the other direction, control() and homeActionLabel() are both 13/600 but
  // unequal, because an absent family differs from sans even where both would end up drawn in
  // Geist. To ask whether two styles are the same token, compare their addresses.
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// name, size, weight. The order follows the size table, larger first.
#define TOVIK_TEXT_TOKENS(X)                                                                                                                                                                                                                                                    \
  X(setupDesktopTitle, 40, 700)                                                                                                                                                                                                                                                 \
  X(pageTitle, 31, 700) X(setupTitle, 27, 700) X(setupWelcomeTitle, 25, 700) X(brandTitle, 22, 700) X(                                                                                                                                                                          \
      connectDesktopStatusTitle, 21, 700) X(confirmationTitle, 20, 600) X(androidTitle, 19, 700)                                                                                                                                                                                \
      X(panelTitle, 19, 700) X(setupBrand, 19, 700) X(setupDesktopRowTitle, 19, 600) X(dialogTitle, 18, 700) X(                                                                                                                                                                 \
          serverGroupTitle, 18, 700) X(connectStatusTitle, 17, 700) X(setupDesktopAction, 17,                                                                                                                                                                                   \
                                                                      600) X(importSummary, 16, 700) X(setupAction,                                                                                                                                                             \
                                                                                                       16, 600)                                                                                                                                                                 \
          X(setupRowTitle, 16, 600) X(androidBody, 16, 400) X(appleWifiInputDesktop, 16, 400) X(geodataBody, 16, 400) X(                                                                                                                                                        \
              importMethod,                                                                                                                                                                                                                                                     \
              16,                                                                                                                                                                                                                                                               \
              400) X(routingInput, 16,                                                                                                                                                                                                                                          \
                     400) X(serverBody, 16, 400)                                                                                                                                                                                                                                \
              X(setupDesktopRowDetail, 16, 400) X(setupDesktopSubtitle, 16, 400) X(routingCardTitle, 15, 700) X(                                                                                                                                                                \
                  setupSelectorTitle,                                                                                                                                                                                                                                           \
                  15,                                                                                                                                                                                                                                                           \
                  600) X(connectDesktopStatusDetail, 15,                                                                                                                                                                                                                        \
                         400) X(confirmationSubject, 14, 700)                                                                                                                                                                                                                   \
                  X(dialogOptionTitle, 14, 700) X(sectionTitle, 14, 700) X(serverSelectionTitle, 14, 700) X(setupProgress, 14, 700) X(                                                                                                                                          \
                      desktopSettingsDanger,                                                                                                                                                                                                                                    \
                      14,                                                                                                                                                                                                                                                       \
                      600) X(fieldLabel, 14,                                                                                                                                                                                                                                    \
                             600) X(serverTitle, 14, 600)                                                                                                                                                                                                                       \
                      X(serverUseCount, 14, 600) X(settingsDanger, 14, 600) X(settingsFieldTitle, 14, 600) X(                                                                                                                                                                   \
                          settingsRow,                                                                                                                                                                                                                                          \
                          14,                                                                                                                                                                                                                                                   \
                          600) X(setupPrivacyLink, 14,                                                                                                                                                                                                                          \
                                 600) X(setupStepActive, 14, 600)                                                                                                                                                                                                               \
                          X(confirmationBody, 14, 400) X(desktopSettingsVersion, 14, 400) X(dialogBody, 14, 400) X(                                                                                                                                                             \
                              jsonEditor,                                                                                                                                                                                                                                       \
                              14,                                                                                                                                                                                                                                               \
                              400) X(serverDetail, 14,                                                                                                                                                                                                                          \
                                     400) X(serverGroupDetail, 14, 400)                                                                                                                                                                                                         \
                              X(settingsSelect, 14, 400) X(settingsThemeOption, 14, 400) X(setupDesktopPoint, 14, 400) X(                                                                                                                                                       \
                                  setupStepLabel,                                                                                                                                                                                                                               \
                                  14,                                                                                                                                                                                                                                           \
                                  400) X(setupSubtitle, 14,                                                                                                                                                                                                                     \
                                         400) X(androidModeTitle, 13, 700)                                                                                                                                                                                                      \
                                  X(appleSettingTitleDesktop, 13, 700) X(appleWifiAddDesktop, 13, 700) X(geodataCategory, 13, 700) X(                                                                                                                                           \
                                      platformChoiceTitle,                                                                                                                                                                                                                      \
                                      13,                                                                                                                                                                                                                                       \
                                      700) X(routingPreviewTitle, 13,                                                                                                                                                                                                           \
                                             700) X(routingRowTitle, 13, 700)                                                                                                                                                                                                   \
                                      X(rowTitle, 13, 700) X(ruleTitleDesktop, 13, 700) X(serverMenuTitle, 13, 700) X(                                                                                                                                                          \
                                          serverNodeTitle,                                                                                                                                                                                                                      \
                                          13,                                                                                                                                                                                                                                   \
                                          700) X(control, 13, 600)                                                                                                                                                                                                              \
                                          X(serverGroupAction, 13, 600) X(appleWifiDescriptionDesktop, 13, 400) X(                                                                                                                                                              \
                                              connectStatusDetail,                                                                                                                                                                                                              \
                                              13,                                                                                                                                                                                                                               \
                                              400) X(dialogCallout, 13,                                                                                                                                                                                                         \
                                                     400) X(dialogSubtitle, 13, 400)                                                                                                                                                                                            \
                                              X(rowValue, 13, 400) X(settingsInput, 13, 400) X(                                                                                                                                                                                 \
                                                  settingsThemeOptionMobile,                                                                                                                                                                                                    \
                                                  13,                                                                                                                                                                                                                           \
                                                  400) X(setupError, 13, 400)                                                                                                                                                                                                   \
                                                  X(setupPoint, 13, 400) X(setupSelectorDetail, 13, 400) X(                                                                                                                                                                     \
                                                      setupStatus,                                                                                                                                                                                                              \
                                                      13,                                                                                                                                                                                                                       \
                                                      400) X(shareQr, 13,                                                                                                                                                                                                       \
                                                             400) X(windowsNetworkInput, 13, 400)                                                                                                                                                                               \
                                                      X(androidBadge, 12, 700) X(androidCount, 12, 700) X(                                                                                                                                                                      \
                                                          androidRowTitle,                                                                                                                                                                                                      \
                                                          12,                                                                                                                                                                                                                   \
                                                          700) X(appleRuleTitle, 12,                                                                                                                                                                                            \
                                                                 700) X(appleRuleTitleDesktop, 12, 700)                                                                                                                                                                         \
                                                          X(appleSettingTitle, 12, 700) X(appleWifiAdd, 12, 700) X(                                                                                                                                                             \
                                                              appleWifiEdit,                                                                                                                                                                                                    \
                                                              12,                                                                                                                                                                                                               \
                                                              700) X(appleWifiEditDesktop, 12,                                                                                                                                                                                  \
                                                                     700) X(geodataDesktopAction, 12, 700)                                                                                                                                                                      \
                                                              X(routingRegionCode, 12, 700) X(routingRowTitleMobile, 12, 700) X(                                                                                                                                                \
                                                                  routingSelectionTitle,                                                                                                                                                                                        \
                                                                  12,                                                                                                                                                                                                           \
                                                                  700) X(ruleAction, 12,                                                                                                                                                                                        \
                                                                         700) X(ruleTitleMobile, 12, 700)                                                                                                                                                                       \
                                                                  X(selectedActionOption, 12, 700) X(                                                                                                                                                                           \
                                                                      serverConnectedBadge,                                                                                                                                                                                     \
                                                                      12,                                                                                                                                                                                                       \
                                                                      700) X(appleFallbackPill, 12,                                                                                                                                                                             \
                                                                             600) X(appleFallbackPillDesktop, 12, 600)                                                                                                                                                          \
                                                                      X(appleNetworkAction, 12, 600) X(                                                                                                                                                                         \
                                                                          appleNetworkActionDesktop,                                                                                                                                                                            \
                                                                          12,                                                                                                                                                                                                   \
                                                                          600) X(appleWifiToken, 12,                                                                                                                                                                            \
                                                                                 600) X(appleWifiTokenDesktop, 12, 600)                                                                                                                                                         \
                                                                          X(badge, 12, 600) X(configurationTool, 12, 600) X(                                                                                                                                                    \
                                                                              geodataAction,                                                                                                                                                                                    \
                                                                              12,                                                                                                                                                                                               \
                                                                              600) X(pageAction, 12,                                                                                                                                                                            \
                                                                                     600) X(routingRowValue, 12, 600)                                                                                                                                                           \
                                                                              X(routingSelectionCount, 12, 600) X(ruleAdd, 12, 600) X(                                                                                                                                          \
                                                                                  runtimeCodeAction,                                                                                                                                                                            \
                                                                                  12,                                                                                                                                                                                           \
                                                                                  600) X(runtimeCodePill, 12,                                                                                                                                                                   \
                                                                                         600) X(serverProtocol, 12, 600)                                                                                                                                                        \
                                                                                  X(serverUseLabel, 12, 600) X(                                                                                                                                                                 \
                                                                                      importHint,                                                                                                                                                                               \
                                                                                      12,                                                                                                                                                                                       \
                                                                                      500) X(importJsonHint, 12,                                                                                                                                                                \
                                                                                             500) X(actionHelp, 12, 400)                                                                                                                                                        \
                                                                                      X(androidRowHint, 12, 400) X(                                                                                                                                                             \
                                                                                          code,                                                                                                                                                                                 \
                                                                                          12,                                                                                                                                                                                   \
                                                                                          400) X(conditionRelation,                                                                                                                                                             \
                                                                                                 12,                                                                                                                                                                            \
                                                                                                 400) X(geodataEmpty, 12, 400)                                                                                                                                                  \
                                                                                          X(geodataTableBody, 12, 400) X(                                                                                                                                                       \
                                                                                              geodataValue,                                                                                                                                                                     \
                                                                                              12,                                                                                                                                                                               \
                                                                                              400) X(metadata, 12,                                                                                                                                                              \
                                                                                                     400) X(rawNote, 12, 400)                                                                                                                                                   \
                                                                                              X(routeCount, 12, 400) X(                                                                                                                                                         \
                                                                                                  routingSelectionDescription,                                                                                                                                                  \
                                                                                                  12,                                                                                                                                                                           \
                                                                                                  400) X(routingSelectionNote,                                                                                                                                                  \
                                                                                                         12,                                                                                                                                                                    \
                                                                                                         400)                                                                                                                                                                   \
                                                                                                  X(ruleNumber, 12, 400) X(                                                                                                                                                     \
                                                                                                      ruleSummary,                                                                                                                                                              \
                                                                                                      12,                                                                                                                                                                       \
                                                                                                      400) X(ruleSummaryDesktop,                                                                                                                                                \
                                                                                                             12,                                                                                                                                                                \
                                                                                                             400)                                                                                                                                                               \
                                                                                                      X(runtimeCodeDesktop,                                                                                                                                                     \
                                                                                                        12,                                                                                                                                                                     \
                                                                                                        400) X(runtimeCodeMobile,                                                                                                                                               \
                                                                                                               12,                                                                                                                                                              \
                                                                                                               400)                                                                                                                                                             \
                                                                                                          X(settingsDetailNote,                                                                                                                                                 \
                                                                                                            12,                                                                                                                                                                 \
                                                                                                            400) X(supporting,                                                                                                                                                  \
                                                                                                                   12,                                                                                                                                                          \
                                                                                                                   400)                                                                                                                                                         \
                                                                                                              X(windowsNetworkMeta,                                                                                                                                             \
                                                                                                                12,                                                                                                                                                             \
                                                                                                                400)                                                                                                                                                            \
                                                                                                                  X(compactSourceMetadata,                                                                                                                                      \
                                                                                                                    10,                                                                                                                                                         \
                                                                                                                    400) /* Tokens whose size and weight are our own choice: hints and notes as supporting text, */ /* descriptions as row values, small titles as controls. */ \
      X(actionOption, 13, 600) X(androidEmpty, 13, 400) X(androidPackage, 12, 400) X(appleRuleHint, 12, 400)                                                                                                                                                                    \
          X(appleRuleHintDesktop, 13, 400) X(appleSettingHint, 12, 400) X(appleSettingHintDesktop, 13, 400)                                                                                                                                                                     \
              X(appleWifiDescription, 12, 400) X(appleWifiInput, 14, 400) X(appleWifiMatchNote, 12, 400)                                                                                                                                                                        \
                  X(appleWifiMatchNoteDesktop, 13, 400) X(conditionSummary, 12, 400) X(conditionTitle, 13, 600)                                                                                                                                                                 \
                      X(dialogOptionDescription, 13, 400) X(geodataReference, 12, 400) X(importJson, 12, 400)                                                                                                                                                                   \
                          X(importStat, 13, 600) X(importSummaryMeta, 12, 400) X(platformChoiceHint, 12, 400)                                                                                                                                                                   \
                              X(routingCardDescription, 13, 400) X(routingPreviewBody, 13, 400)                                                                                                                                                                                 \
                                  X(routingPreviewHint, 12, 400) X(routingPreviewMeta, 12, 400)                                                                                                                                                                                 \
                                      X(routingRowDescription, 12, 400) X(routingSelectionGroup, 12, 700)                                                                                                                                                                       \
                                          X(runtimeCodeDesktopNote, 12, 400) X(runtimeCodeNote, 12, 400)                                                                                                                                                                        \
                                              X(serverGroupSummary, 12, 400) X(serverGroupUseCount, 12, 600)                                                                                                                                                                    \
                                                  X(serverMenuHint, 12, 400) X(serverSectionTitle, 13, 700)                                                                                                                                                                     \
                                                      X(serverSelectionDetail, 12, 400)                                                                                                                                                                                         \
                                                          X(serverSelectionLabel, 13, 600) X(setupSkipNote, 12, 400)                                                                                                                                                            \
                                                              X(shareHint, 12, 400) X(shareLink, 12, 400)                                                                                                                                                                       \
                                                                  X(subscriptionAgeWarning, 12, 500)                                                                                                                                                                            \
                                                                      X(subscriptionInfo, 12, 400)                                                                                                                                                                              \
                                                                          X(windowsNetworkNote, 12, 400)

// Font families of the application's own fonts.
struct AppFontFamily {
  // The default for font()'s defaultFamily, so every token without a family of its own is drawn in
  // it unless the caller says otherwise. Three home tokens also name it outright, which pins them
  // to it. Qt looks families up by name, so the text has to be the family name the font carries,
  // not a file name. Being an inline static, it is one object for the whole program although it is
  // defined in a header.
  static inline const QString sans = QStringLiteral("Geist");
  // More than a name: font() compares the first family of its list with this constant and calls
  // registerMonospaceFonts() when they match. Code that sets this family on a QFont by itself
  // skips that step, so monospace text should get its font from font(). Only the first place
  // counts. Passing mono as defaultFamily, or in the token, triggers the registration; listing it
  // in extraFallback does not.
  static inline const QString mono = QStringLiteral("Geist Mono");
  // The single entry of emojiFallback(), meant for the extraFallback argument of font() and not as
  // a text family. A default token then has the list Geist, Microsoft YaHei UI, Microsoft YaHei,
  // Tovik Emoji Flags. Qt tries the families in order for characters the earlier ones cannot draw,
  // so the last place keeps this font away from ordinary text. No token includes it by itself: a
  // view that shows flags has to ask for it each time it makes a font.
  static inline const QString flags = QStringLiteral("Tovik Emoji Flags");
  // Geist's ten digits at one width each, for numbers that stand in columns.
  static inline const QString tabularDigits = QStringLiteral("Tovik Tabular Digits");
  // Fallbacks of every token for Chinese text on Windows, in this order.
  static QStringList chineseFallback();
  // What views that show flag emoji add as their text's fallback.
  static QStringList emojiFallback();
};

// One row of the three tables, and what the name means depends on the table. In all() it is the
// token's own name, such as pageTitle; in material() and shad() it is a role, such as
// displayLarge, that stands for a token with another name. The row owns neither of its pointers,
// so copying it is cheap and copies still refer to the same token. Comparing two style pointers
// tells whether two roles share a token: bodyLarge and bodyMedium do, both pointing at rowValue().
struct NamedTextStyle {
  // Points at a string literal, which lives as long as the program, so no row has to free or copy
  // it. For tokens from the list the text is produced from the macro argument by the # operator
  // and so cannot differ from the accessor's spelling; the names of the derived tokens are typed
  // by hand and have to be kept equal to theirs. find() reads it as Latin-1. A row made from a
  // temporary buffer would be left with a dangling pointer once the buffer is gone.
  const char* name;
  // The address of the static object inside an accessor, so it remains the same for every call and
  // must not be deleted. In the three tables it is never null, since each row takes the address of
  // a reference an accessor returned; a loop over them needs no check, unlike the result of
  // find(). The target is const and shared by every user of the token, so a view that wants
  // another size copies the TextStyle first, as serverLatency() does.
  const TextStyle* style;
};

// Has only static members and no state beyond the tokens and tables, which are created inside the
// functions on first use. C++ makes that first initialisation run once even when several threads
// arrive together. Creation also runs in one direction: the tables call the accessors,
// homeActionLabel() calls control() and serverLatency() calls serverProtocol(). It must stay that
// way, because an accessor that reaches itself again while its own static is being initialised is
// undefined behaviour. Using function-local statics also means a token can be requested from
// another file's static initialiser without depending on the order of files.
class AppTypography {
 public:
// Size and weight go unused here, but the macro has to accept them because the list passes three
// arguments to whatever it is given. X(badge, 12, 600) turns into the declaration of badge() only;
// the source file expands the same list with a second macro that puts 12 and 600 into the
// definition, and with a third that makes the row for all(). Each helper macro is undefined right
// after its use, so none of the names stays visible to files that include this header.
#define TOVIK_TEXT_TOKEN_ACCESSOR(name, size, weight) static const TextStyle& name();
  // Adding a row to the list is all a new token needs: the accessor, its definition and its name
  // for find() follow. The name must be an identifier not yet used in this class; a second row
  // with the same name, or one called all or material, fails to compile. Removing or renaming a
  // row breaks the build wherever the accessor is called, the role tables included, but a lookup
  // by text only starts to return null. The position of a row affects the order of all() and
  // nothing else.
  TOVIK_TEXT_TOKENS(TOVIK_TEXT_TOKEN_ACCESSOR)
#undef TOVIK_TEXT_TOKEN_ACCESSOR

  // Tokens built from another token or with a family of their own.
  static const TextStyle& homeActionLabel();
  // 12 pixels at weight 500, always in Geist. It has its own numbers and is not copied from a
  // token in the list, so edits there leave it alone; homeActionLabel(), by contrast, follows
  // control(). The list has the same size and weight in importHint, but that token has no family
  // and takes the one the caller of font() passes. A change to either therefore has to be repeated
  // in the other if they are to go on looking alike.
  static const TextStyle& homeConnectionDetail();
  // 16 pixels at weight 700 in Geist, the largest of the derived tokens and four pixels above
  // homeConnectionDetail(). importSummary has the same numbers without a family, so the two look
  // alike with font()'s default argument and part ways when a caller passes another defaultFamily.
  // Like the other derived tokens it is no part of the macro list, so its declaration here, its
  // definition and its row in all() are three separate places to edit when it is renamed or
  // removed.
  static const TextStyle& homeConnectionStatus();
  // 14 pixels at weight 600, and the one token that names the monospace family. With digits of
  // equal width, a text such as 00:11 takes as much room as 00:48, so a running clock does not
  // shift as it counts. Because the family is in the token, font() registers the monospace fonts
  // before making this one, whatever defaultFamily is; a caller that copies only size and weight
  // to a QFont loses both the family and that step.
  static const TextStyle& homeConnectionClock();
  // A copy of serverProtocol() with the size replaced, which gives 11/600 from 12/600. Weight and
  // family follow the source while the size does not: were that row changed to 13/700, this token
  // would become 11/700. It is the only derived token without a family, since its source has none,
  // so font()'s defaultFamily still applies to it. The copy is made once, at the first call, from
  // a token that never changes afterwards, so the two cannot drift apart while the program runs.
  static const TextStyle& serverLatency();

  // Every token with its name, table order first, the derived ones last.
  static std::span<const NamedTextStyle> all();
  // Walks all() from the front and returns the address of the first entry whose name matches
  // exactly, or null when none does, so the result has to be checked before use. Case matters:
  // pageTitle is found and pagetitle is not. Role names are not searched, so displayLarge gives
  // null as well. The result for pageTitle is the same object pageTitle() returns and may be kept.
  // Each call compares names one by one through a table of well over a hundred entries, so code
  // that knows the token when it is written does better to call the accessor.
  static const TextStyle* find(const QString& name);

  // The toolkit text theme and the kit text theme: role name to token.
  static std::span<const NamedTextStyle> material();
  // Differs from material() only in its role names; both refer to the same tokens, so one edit in
  // the macro list shows in both themes. Roles may share a token: h3 and h4 are both
  // sectionTitle() at 14/700, and h2 and large are both panelTitle() at 19/700. To restyle a
  // single role, point its row at another token; changing the token's numbers would also move the
  // other roles and every view that uses it directly. The span covers a static table, so it can be
  // stored and stays valid after the call.
  static std::span<const NamedTextStyle> shad();

  // The font of a token: its size in pixels, its weight, its family (else `defaultFamily`)
  // followed by the Chinese fallbacks and then `extraFallback`.
  static QFont font(const TextStyle& style, const QString& defaultFamily = AppFontFamily::sans,
                    const QStringList& extraFallback = {});
};

// Kept apart from the text tokens because its result depends on the current window and is not a
// fixed value. Nothing is remembered between calls, so a page has to ask again whenever its width
// changes. The amount is for one side: at a width of 1000 it is 40, which leaves 920 for the
// content when applied left and right. Between 700 and 1200 the padding grows with the window;
// outside that span it stays at its bound, and further width goes to the content alone.
class AppSpacing {
 public:
  // Side padding of the advanced pages on wide windows: 4 % of the width within 28 to 48.
  static double advancedDesktopGutter(double width);
};

}  // namespace tovik
