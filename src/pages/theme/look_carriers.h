#pragma once

// Which widget classes carry each look that the style sheet selects on a dynamic property (kit
// role, palette colour, text token, surface and the font marks). Qt files a style rule under the
// class its selector names and tries a rule that names none (`*`) on every widget it styles: with
// a few hundred look rules that was most of the cost of styling a widget. So each look rule names
// the classes below (a class also covers its subclasses), and a look set on a widget of another
// class fails an assertion in a debug build instead of silently losing its rule.

#include <QString>
#include <QStringList>

class QWidget;

namespace tovik {

// The classes, as their meta-objects name them ("QLabel", "tovik::NodeLatency"), whose widgets
// may carry `property` set to `value`; empty for a property the style sheet does not select on.
QStringList lookCarriers(const QString& property, const QString& value);

// `classes` as the subjects of a selector: `Class[property="value"]` each (a namespaced class
// `a::B` is written `a--B`), joined by ", ", then `suffix` (further attributes, a pseudo-state)
// after each.
QString lookSelector(const QString& property, const QString& value, const QString& suffix = QString());

// Whether a rule reaches `widget` for the look: its class is one of the carriers of the value.
bool carriesLook(const QWidget* widget, const QString& property, const QString& value);

}  // namespace tovik
