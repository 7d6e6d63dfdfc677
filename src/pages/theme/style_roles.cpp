#include "pages/theme/style_roles.h"

#include "pages/theme/app_fonts.h"
#include "pages/theme/look_carriers.h"
#include "pages/theme/text_font_name.h"

#include <QEvent>
#include <QStyle>
#include <QWidget>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

namespace tovik {
namespace {

#define TOVIK_STYLE_NAME(name) #name,
#define TOVIK_PALETTE_NAME(name, light, dark) #name,
#define TOVIK_TOKEN_NAME(name, size, weight) #name,

constexpr const char* kKitRoleNames[] = {TOVIK_KIT_ROLES(TOVIK_STYLE_NAME)};
constexpr const char* kVariantNames[] = {TOVIK_BUTTON_VARIANTS(TOVIK_STYLE_NAME)};
constexpr const char* kColorNames[] = {TOVIK_APP_PALETTE_FIELDS(TOVIK_PALETTE_NAME)};
constexpr const char* kTokenNames[] = {TOVIK_TEXT_TOKENS(TOVIK_TOKEN_NAME) "homeActionLabel", "homeConnectionDetail",
                                       "homeConnectionStatus", "homeConnectionClock", "serverLatency"};

#undef TOVIK_STYLE_NAME
#undef TOVIK_PALETTE_NAME
#undef TOVIK_TOKEN_NAME

template <typename Enum, std::size_t N>
std::array<Enum, N> valuesOf(const char* const (&)[N]) {
  std::array<Enum, N> values{};
  for (std::size_t i = 0; i < N; ++i) values[i] = static_cast<Enum>(i);
  return values;
}

const auto kKitRoles = valuesOf<KitRole>(kKitRoleNames);
const auto kVariants = valuesOf<ButtonVariant>(kVariantNames);
const auto kColors = valuesOf<ColorRole>(kColorNames);
const auto kTokens = valuesOf<TextToken>(kTokenNames);

// Sets the properties that differ, then has the style apply them again (a changed dynamic
// property is only picked up once the style polishes the widget again).
void restyle(QWidget* widget, std::initializer_list<std::pair<const char*, QString>> values) {
  bool changed = false;
  for (const auto& [property, value] : values) {
#ifndef QT_NO_DEBUG
    // The style sheet names the classes that carry each look: on any other class it would be lost.
    if (!carriesLook(widget, QLatin1String(property), value)) {
      qFatal("No style rule names %s for %s=\"%s\" (look_carriers.cpp)", widget->metaObject()->className(), property,
             qPrintable(value));
    }
#endif
    if (widget->property(property).toString() == value) continue;
    widget->setProperty(property, value);
    changed = true;
  }
  // A widget not polished yet takes its looks when it is first shown or measured, all at once:
  // matching the style sheet's rules for each look set before then costs as much as a whole
  // polish, and a list's new rows set several each.
  if (!changed || !widget->testAttribute(Qt::WA_WState_Polished)) return;
  if (widget->style() != nullptr) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
  }
}

void restyle(QWidget* widget, const char* property, const QString& value) { restyle(widget, {{property, value}}); }

// The token names the text; the style sheet's rule is its font's, which tokens of one size,
// weight and family share. Named once per token (found by the token's name, so the order of the
// typography's table does not matter): rows set it on every label they make.
const QString& fontNameOf(TextToken token) {
  static const std::vector<QString> names = [] {
    std::vector<QString> out;
    for (const TextToken each : kTokens) out.push_back(textFontName(*AppTypography::find(styleName(each))));
    return out;
  }();
  return names[static_cast<std::size_t>(token)];
}

}  // namespace

QString styleName(KitRole role) { return QLatin1String(kKitRoleNames[static_cast<int>(role)]); }
QString styleName(ButtonVariant variant) { return QLatin1String(kVariantNames[static_cast<int>(variant)]); }
QString styleName(ColorRole role) { return QLatin1String(kColorNames[static_cast<int>(role)]); }
QString styleName(TextToken token) { return QLatin1String(kTokenNames[static_cast<int>(token)]); }

std::span<const KitRole> allKitRoles() { return kKitRoles; }
std::span<const ButtonVariant> allButtonVariants() { return kVariants; }
std::span<const ColorRole> allColorRoles() { return kColors; }
std::span<const TextToken> allTextTokens() { return kTokens; }

void setKitRole(QWidget* widget, KitRole role) { restyle(widget, "kitRole", styleName(role)); }
void setVariant(QWidget* widget, ButtonVariant variant) { restyle(widget, "variant", styleName(variant)); }
void setColorRole(QWidget* widget, ColorRole role) { restyle(widget, "colorRole", styleName(role)); }
void setTextStyle(QWidget* widget, TextToken token) {
  restyle(widget, {{"textStyle", styleName(token)}, {"textFont", fontNameOf(token)}});
}
void setTextStyleAndColor(QWidget* widget, TextToken token, ColorRole role) {
  restyle(widget, {{"textStyle", styleName(token)}, {"textFont", fontNameOf(token)}, {"colorRole", styleName(role)}});
}
namespace {

class ReadingStartFill : public QObject {
 public:
  explicit ReadingStartFill(QWidget* slider) : QObject(slider) {
    slider->installEventFilter(this);
    follow(slider);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutDirectionChange) follow(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
  }

 private:
  static void follow(QWidget* slider) {
    restyle(slider, "rightToLeft",
            slider->layoutDirection() == Qt::RightToLeft ? QStringLiteral("true") : QStringLiteral("false"));
  }
};

}  // namespace

void setFillFromReadingStart(QWidget* slider) { new ReadingStartFill(slider); }

void setMonospace(QWidget* widget) {
  registerMonospaceFonts();
  restyle(widget, "monospace", QStringLiteral("true"));
}

void setTabularDigits(QWidget* widget) { restyle(widget, "tabularDigits", QStringLiteral("true")); }

}  // namespace tovik
