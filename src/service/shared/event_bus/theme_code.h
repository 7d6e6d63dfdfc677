#pragma once

// The theme choice, stored in the preferences by its code text.

#include <QString>
#include <optional>

namespace tovik {

class AppLocalizations;

enum class ThemeCode { system, light, dark };

// The stored code: "system", "light" or "dark".
QString themeCodeText(ThemeCode code);

// The value whose code equals the text exactly; system for anything else or no text.
ThemeCode themeCodeFromString(const std::optional<QString>& text);

// The label shown for the choice.
QString themeCodeLabel(ThemeCode code, const AppLocalizations& l10n);

}  // namespace tovik
