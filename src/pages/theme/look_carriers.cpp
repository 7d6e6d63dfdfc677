#include "pages/theme/look_carriers.h"

#include <QWidget>
#include <array>
#include <string_view>

namespace tovik {
namespace {

struct Carriers {
  std::string_view property;
  // nullptr: every value of the property.
  const char* value;
  // Unused places stay null.
  std::array<const char*, 5> classes;
};

// Text looks go on labels, buttons and text fields; the shapes of the kit each on the controls
// and panels that are drawn that way. QWidget stands where plain widgets carry the look.
const Carriers kCarriers[] = {
    {"colorRole", nullptr, {"QFrame", "QAbstractButton", "QLineEdit"}},
    {"textStyle", nullptr, {"QLabel", "QPlainTextEdit", "QAbstractButton", "QLineEdit", "tovik::NodeLatency"}},
    // A token's font, which the sheet selects on: the same classes.
    {"textFont", nullptr, {"QLabel", "QPlainTextEdit", "QAbstractButton", "QLineEdit", "tovik::NodeLatency"}},
    // The window's own caption is the one surface drawn in a palette colour.
    {"surface", nullptr, {"tovik::DesktopWindowCaption"}},
    {"emojiFallback", nullptr, {"QLabel"}},
    {"tabularDigits", nullptr, {"tovik::NodeLatency"}},
    {"monospace", nullptr, {"QLabel", "QPlainTextEdit"}},
    {"kitRole", "page", {"QWidget"}},
    {"kitRole", "card", {"QWidget"}},
    {"kitRole", "appBar", {"QWidget"}},
    {"kitRole", "appDialog", {"QWidget"}},
    {"kitRole", "successPanel", {"QWidget"}},
    {"kitRole", "actionBar", {"tovik::PageActionBar"}},
    {"kitRole", "toast", {"tovik::Toaster"}},
    {"kitRole", "confirmationDialog", {"tovik::DialogSurface"}},
    {"kitRole", "permissionDialog", {"tovik::DialogSurface"}},
    {"kitRole", "controlFrame", {"QFrame", "tovik::RuleActionSelector"}},
    {"kitRole", "callout", {"QLabel"}},
    {"kitRole", "errorCallout", {"QLabel"}},
    {"kitRole", "neutralPanel", {"QLabel"}},
    {"kitRole", "latencyPill", {"QLabel"}},
    {"kitRole", "neutralBadge", {"QLabel"}},
    {"kitRole", "errorBadge", {"QLabel"}},
    {"kitRole", "shareLink", {"QPlainTextEdit"}},
    {"kitRole", "circleAction", {"QToolButton"}},
    {"kitRole", "smallAction", {"QToolButton"}},
    {"kitRole", "closeButton", {"QToolButton"}},
    {"kitRole", "actionChip", {"QPushButton"}},
    {"kitRole", "dialogAction", {"QPushButton"}},
    {"kitRole", "setupAction", {"QPushButton"}},
    {"kitRole", "setupLink", {"QPushButton"}},
    {"kitRole", "settingSelect", {"QPushButton"}},
    {"kitRole", "searchField", {"QLineEdit"}},
    {"kitRole", "selectList", {"QMenu"}},
};

const Carriers* carriersOf(const QString& property, const QString& value) {
  for (const Carriers& entry : kCarriers) {
    if (property != QLatin1String(entry.property.data(), qsizetype(entry.property.size()))) continue;
    if (entry.value != nullptr && value != QLatin1String(entry.value)) continue;
    return &entry;
  }
  return nullptr;
}

}  // namespace

QStringList lookCarriers(const QString& property, const QString& value) {
  QStringList classes;
  if (const Carriers* entry = carriersOf(property, value)) {
    for (const char* name : entry->classes) {
      if (name != nullptr) classes << QString::fromLatin1(name);
    }
  }
  return classes;
}

// Written for every look of a theme: no lists or patterns, one string appended to.
QString lookSelector(const QString& property, const QString& value, const QString& suffix) {
  QString selector;
  const Carriers* entry = carriersOf(property, value);
  if (entry == nullptr) return selector;
  for (const char* name : entry->classes) {
    if (name == nullptr) continue;
    if (!selector.isEmpty()) selector += QLatin1String(", ");
    for (const char* c = name; *c != '\0'; ++c) selector += *c == ':' ? QLatin1Char('-') : QLatin1Char(*c);
    selector += QLatin1Char('[') + property + QLatin1String("=\"") + value + QLatin1String("\"]") + suffix;
  }
  return selector;
}

bool carriesLook(const QWidget* widget, const QString& property, const QString& value) {
  const Carriers* entry = carriersOf(property, value);
  if (entry == nullptr) return true;
  for (const char* name : entry->classes) {
    if (name != nullptr && widget->inherits(name)) return true;
  }
  return false;
}

}  // namespace tovik
