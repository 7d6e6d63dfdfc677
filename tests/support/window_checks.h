#pragma once

// Checks of a shown window as a newcomer meets it: where Tab goes, which icons its controls
// carry, and whether any text is cut off.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <algorithm>
#include <QWidget>

#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/kit_icons.h"

namespace tovik::test {

// How a control is named in a test's table: its object name, else its accessible name, else
// its class.
inline QString controlName(const QWidget* w) {
  if (!w->objectName().isEmpty()) return w->objectName();
  if (!w->accessibleName().isEmpty()) return w->accessibleName();
  if (auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty())
    return button->text();
  return QString::fromLatin1(w->metaObject()->className());
}

// The controls inside `root` that Tab visits, in order, by the rules Qt's focus chain follows
// (tab focus, visible, enabled, no focus proxy).
inline QStringList tabOrder(QWidget* root) {
  QStringList order;
  QWidget* top = root->window();
  for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
    if (!root->isAncestorOf(w) && w != root) continue;
    if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !w->isVisible() || !w->isEnabled() || w->focusProxy()) {
      continue;
    }
    order << controlName(w);
  }
  return order;
}

// The buttons inside `root` whose icon is not drawn from the kit's glyph set.
inline QStringList foreignIcons(QWidget* root) {
  QStringList foreign;
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    QIcon icon = button->icon();
    if (auto* progress = qobject_cast<IconProgressButton*>(button)) icon = progress->buttonIcon();
    if (icon.isNull()) continue;
    if (!isKitIcon(icon)) foreign << controlName(button) + QStringLiteral(" (") + icon.name() + QLatin1Char(')');
  }
  return foreign;
}

// A character that stands for a picture: a symbol of the "other" kind (check marks, stars,
// arrows, shapes, emoji), except the regional indicators that make up flags.
inline bool isPictureCharacter(char32_t c) {
  if (c >= 0x1F1E6 && c <= 0x1F1FF) return false;
  return QChar::category(c) == QChar::Symbol_Other;
}

// `text` without the user's data in it (isolated runs) and without direction marks: what the
// screen itself wrote.
inline QString screenWords(const QString& text) {
  QString out;
  int depth = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0x2066 || u == 0x2067 || u == 0x2068) {
      ++depth;
    } else if (u == 0x2069) {
      depth = std::max(0, depth - 1);
    } else if (depth == 0 && u != 0x200E && u != 0x200F && u != 0x061C) {
      out += c;
    }
  }
  return out;
}

// What is wrong with how `text` of a label or button shows its icon, or empty: a picture drawn
// with a character, a button whose label is a symbol alone ("+", "⋯", "…"), or a label that
// starts with a symbol and a blank ("+  Add").
inline QString characterIconFault(const QString& text, bool button) {
  const QString words = screenWords(text).trimmed();
  if (words.isEmpty()) return {};
  const QList<uint> code = words.toUcs4();
  for (const uint c : code) {
    if (isPictureCharacter(c)) return QStringLiteral("picture character U+%1").arg(c, 4, 16, QLatin1Char('0'));
  }
  const bool wordless = std::none_of(code.begin(), code.end(), [](uint c) { return QChar::isLetterOrNumber(c); });
  const bool symbolic = std::any_of(code.begin(), code.end(), [](uint c) {
    return QChar::isSymbol(c) || c == 0x2026 || c == 0x2022 || c == 0x00B7;  // symbols, "…", "•", "·"
  });
  if (button && wordless && symbolic) return QStringLiteral("a symbol for a label");
  const QChar::Category first = QChar::category(code.front());
  const bool symbol = first == QChar::Symbol_Math || first == QChar::Symbol_Other;
  if (button && symbol && code.size() > 1 && QChar::isSpace(code[1]))
    return QStringLiteral("a symbol before the label");
  return {};
}

// Every control inside `root` whose icon is not the kit's: a foreign icon, an arrow drawn by the
// style, a character drawn as an icon in a label or a button's text. Views that show flags (they
// fall back to the flag font) may show flag characters; those are pictures of the user's data.
inline QStringList iconFaults(QWidget* root) {
  QStringList faults = foreignIcons(root);
  for (QToolButton* button : root->findChildren<QToolButton*>()) {
    if (button->arrowType() != Qt::NoArrow) faults << controlName(button) + QStringLiteral(" (the style's arrow)");
  }
  const auto check = [&faults](QWidget* w, const QString& text, bool button) {
    if (w->property("emojiFallback").toBool()) return;
    const QString fault = characterIconFault(text, button);
    if (!fault.isEmpty())
      faults << controlName(w) + QStringLiteral(" \"") + text.left(40) + QStringLiteral("\": ") + fault;
  };
  for (QLabel* label : root->findChildren<QLabel*>()) check(label, label->text(), false);
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) check(button, button->text(), true);
  return faults;
}

// The visible labels inside `root` whose text needs more room than they were given.
inline QStringList clippedLabels(QWidget* root) {
  QStringList clipped;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    const QString name = controlName(label) + QStringLiteral(" \"") + label->text().left(40) + QLatin1Char('"');
    if (label->wordWrap()) {
      const int needed = label->heightForWidth(label->width());
      if (needed > label->height())
        clipped << name + QStringLiteral(": %1 high, needs %2").arg(label->height()).arg(needed);
    } else {
      const QSize needed = label->minimumSizeHint();
      if (needed.width() > label->width() || needed.height() > label->height()) {
        clipped << name + QStringLiteral(": %1x%2, needs %3x%4")
                              .arg(label->width())
                              .arg(label->height())
                              .arg(needed.width())
                              .arg(needed.height());
      }
    }
  }
  return clipped;
}

}  // namespace tovik::test
