/*
 * Joins size and weight, adding a family only if set: 14 and 600 alone give "14px 600".
 */
#include "pages/theme/text_font_name.h"

namespace tovik {

QString textFontName(const TextStyle& style) {
  QString name = QString::number(style.size) + QStringLiteral("px ") + QString::number(style.weight);
  if (style.family) name += QLatin1Char(' ') + *style.family;
  return name;
}

}  // namespace tovik
