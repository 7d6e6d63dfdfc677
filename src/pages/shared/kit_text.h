#pragma once

// The one way a screen puts a text on the window (labels, row titles and values, hints, errors,
// buttons, placeholders, dialog titles and bodies, toasts, menu and select entries, tips).
//
// A label lays its paragraph out in the direction of the text's first strong letter, so in a
// right-to-left window a Persian sentence that starts with "VPN" comes out left to right: its
// words reversed, its full stop at the start and the whole line on the far side from its icon.
// Embeddings and isolates around the text do not help: a label still picks its direction (and
// its side) from the first letter outside them. What the labels, buttons, menus and fields of
// this toolkit do honour is a direction mark: a paragraph that does not already start in the
// window's direction gets one (right-to-left mark or left-to-right mark). The catalogue's texts
// stay as they are; the kit adds the mark when it shows them and adds it again when the
// widget's direction changes.
//
// User data (a server's name, an address, a size) goes into a sentence as `isolatedRun(value)`:
// it keeps its own direction and cannot reorder the words around it, whatever it contains.

#include <QString>
#include <Qt>

class QAbstractButton;
class QAction;
class QComboBox;
class QIcon;
class QLabel;
class QLineEdit;
class QMenu;
class QObject;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QRectF;
class QTabBar;
class QVariant;
class QWidget;

namespace tovik {

// `value` between a first-strong isolate and its end, so that it reads in its own direction and
// leaves the order of the sentence around it alone. Isolates the value opens are closed and
// stray ends dropped, so no value can close the isolate early. Empty stays empty.
QString isolatedRun(const QString& value);

// `text` with every paragraph laid out in `direction`: a mark is put before each paragraph whose
// first strong letter (outside isolates) is of the other direction or missing.
QString directedText(const QString& text, Qt::LayoutDirection direction);

// `text` without the marks directedText added (isolates and the text's own marks stay).
QString withoutDirectionMarks(const QString& text);

// The setters. Each shows `text` in the widget's own direction (the window's, unless the
// widget was set apart, as a left-to-right address is) and follows later changes of that
// direction.
void setKitText(QLabel* label, const QString& text);
void setKitText(QAbstractButton* button, const QString& text);
// A label that shows one value of the user's (a server's name, an address) and nothing else:
// the value sits at the window's start side as one isolated run, so a name such as "VPN!"
// keeps its mark at its end. `kitText` answers the value as given.
void setKitValue(QLabel* label, const QString& value);
// Menu entries take the application's direction: a menu is a window of its own.
void setKitText(QAction* action, const QString& text);
void setKitPlaceholder(QLineEdit* field, const QString& text);
// A text area's placeholder is drawn by the kit in the area's direction (the toolkit draws it
// at the left whatever its direction).
void setKitPlaceholder(QPlainTextEdit* field, const QString& text);
// A field's or text area's placeholder as the caller gave it.
QString kitPlaceholder(const QWidget* field);
void setKitToolTip(QWidget* widget, const QString& text);
// A field's own value (the user's data): put as it is, in its own direction, and only when it
// differs, so a value the owner echoes back leaves the text and the caret alone.
void setKitFieldText(QLineEdit* field, const QString& value);
void setKitFieldText(QPlainTextEdit* field, const QString& value);
void addKitItem(QComboBox* select, const QString& text, const QVariant& data);
void setKitItemText(QComboBox* select, int index, const QString& text);

// A plain label, a push button (with or without an icon) and a menu entry made with their text
// set through the kit, for code that would otherwise pass the text to the constructor.
QLabel* newKitLabel(const QString& text, QWidget* parent = nullptr);
QPushButton* newKitButton(const QString& text, QWidget* parent = nullptr);
QPushButton* newKitButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
QAction* addKitAction(QMenu* menu, const QString& text);
// A tab of a tab bar, its label in the bar's direction.
int addKitTab(QTabBar* tabs, const QString& text);

// The text last given to a kit setter for `object` (for a select, its current entry), as the
// caller gave it; a widget the kit never set answers its own text without direction marks.
QString kitText(const QObject* object);

// Draws `text` into `box` as a label would, with its paragraph in `direction`. For painted
// controls (`flags` as QPainter::drawText takes them; leading and trailing alignments follow
// `direction`).
void drawKitText(QPainter& painter, const QRectF& box, int flags, const QString& text, Qt::LayoutDirection direction);

}  // namespace tovik
