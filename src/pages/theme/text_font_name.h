#pragma once

// The name a text token's font goes by in the style sheet. Many tokens share one size, weight
// and family; the sheet gives each such font one rule rather than one per token: Qt parses every
// selector of the sheet before the first widget is styled, and a rule per token would be three
// quarters of the sheet.

#include <QString>

#include "pages/theme/app_typography.h"

namespace tovik {

// "31px 700", or "14px 600 Geist Mono" with a family of its own: the token's unscaled size, so
// that tokens of one font share a name at every text scale.
QString textFontName(const TextStyle& style);

}  // namespace tovik
