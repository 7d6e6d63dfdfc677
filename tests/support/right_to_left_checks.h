#pragma once

// Checks of a screen shown right to left, on the text it really draws (drawn_text.h): every
// visible label, button, select and empty field's placeholder must lay its paragraph out right
// to left (its first words at the right end of its first line) and start where its alignment
// puts the start in a right-to-left window (a label at the right edge unless it is centred or
// set to the end side; a button's or field's text not pushed towards the left).
//
// Widgets set apart as left to right (addresses, versions, code, link fields) are left out, as
// are the contents of fields (the user's own data keeps its own direction).

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>

#include "pages/shared/kit_text.h"
#include "support/drawn_text.h"

namespace tovik::test {

// The text as a reader meets it: formatting characters, mnemonic marks and leading blanks
// left out.
inline QString readingStart(QString text) {
  text = withoutDirectionControls(text);
  text.remove(QLatin1Char('&'));
  return text.trimmed();
}

struct ShownText {
  QWidget* drawn = nullptr;  // the widget that paints the text
  QString text;
  bool exactEdge = false;  // a label: its start must be exactly where its alignment puts it
};

inline std::optional<ShownText> shownText(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->text().isEmpty()) return std::nullopt;
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return ShownText{label, rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text(), true};
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    if (button->text().isEmpty()) return std::nullopt;
    return ShownText{button, button->text(), false};
  }
  if (auto* select = qobject_cast<QComboBox*>(widget)) {
    if (select->currentText().isEmpty() || select->isEditable()) return std::nullopt;
    return ShownText{select, select->currentText(), false};
  }
  if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    if (!field->text().isEmpty() || field->placeholderText().isEmpty()) return std::nullopt;
    return ShownText{field, field->placeholderText(), false};
  }
  if (auto* editor = qobject_cast<QPlainTextEdit*>(widget)) {
    const QString placeholder = kitPlaceholder(editor);
    if (!editor->document()->isEmpty() || placeholder.isEmpty()) return std::nullopt;
    return ShownText{editor->viewport(), placeholder, false};
  }
  return std::nullopt;
}

// What is wrong with how `widget` draws its text in a right-to-left window; empty when nothing.
inline QString rightToLeftFault(QWidget* widget) {
  const std::optional<ShownText> shown = shownText(widget);
  if (!shown) return {};
  const QString start = readingStart(shown->text);
  if (start.isEmpty()) return {};
  const auto lines = drawnText(*shown->drawn).lines();
  if (lines.empty()) return {};
  const auto& first = lines.front();
  // In a right-to-left paragraph the text's first words are the rightmost run of its first line;
  // when that run reads left to right (a Latin word, drawn in pieces where its font changes),
  // they are its leftmost piece.
  std::size_t opening = first.size() - 1;
  if (!first.back().rightToLeft) {
    while (opening > 0 && !first[opening - 1].rightToLeft &&
           std::abs(first[opening - 1].right() - first[opening].left()) < 0.5) {
      --opening;
    }
  }
  const QString rightmost = readingStart(first[opening].text);
  if (!start.startsWith(rightmost)) {
    return QStringLiteral("laid out left to right (the first line reads \"%1\" from the left)")
        .arg(drawnText(*shown->drawn).visualLine(0));
  }
  qreal left = first.front().left();
  qreal right = first.back().right();
  for (const DrawnRun& run : first) {
    left = std::min(left, run.left());
    right = std::max(right, run.right());
  }
  constexpr qreal kSlack = 2.5;
  if (shown->exactEdge) {
    auto* label = static_cast<QLabel*>(widget);
    QRect box = label->contentsRect().marginsRemoved(QMargins(label->margin(), 0, label->margin(), 0));
    const Qt::Alignment alignment = QStyle::visualAlignment(Qt::RightToLeft, label->alignment());
    // A framed label keeps its text off the frame on the side it is aligned to, as QLabel does.
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
      indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - label->margin();
    if (indent > 0 && (alignment & Qt::AlignRight)) box.setRight(box.right() - indent);
    if (indent > 0 && (alignment & Qt::AlignLeft)) box.setLeft(box.left() + indent);
    // Whatever its alignment, no line may run past the label's edges, where it is cut off (a
    // Latin word at the left end of a wrapped line loses its first letter there).
    const QRectF inside = label->contentsRect();
    for (const auto& line : lines) {
      for (const DrawnRun& run : line) {
        if (run.left() < inside.left() - 0.5)
          return QStringLiteral("runs %1 px past its left edge").arg(inside.left() - run.left());
        if (run.right() > inside.left() + inside.width() + 0.5)
          return QStringLiteral("runs %1 px past its right edge").arg(run.right() - inside.left() - inside.width());
      }
    }
    if (alignment & Qt::AlignRight) {
      if (std::abs(right - (box.x() + box.width())) > kSlack)
        return QStringLiteral("starts %1 px from the right edge").arg(box.x() + box.width() - right);
    } else if (alignment & Qt::AlignHCenter) {
      const qreal offset = (left + right) / 2 - (box.x() + box.width() / 2.0);
      if (std::abs(offset) > kSlack) return QStringLiteral("is %1 px off the centre").arg(offset);
    }
    // A label set to the end side (a row's value) ends at the left edge by design.
    return {};
  }
  const qreal leftRoom = left;
  qreal rightRoom = shown->drawn->width() - right;
  // A push button centres its icon and text together; right to left, the icon stands at the
  // text's right.
  if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->icon().isNull()) {
    constexpr int kIconGap = 4;
    rightRoom -= button->iconSize().width() + kIconGap;
  }
  // A control that paints its own glyph before its text names the room the glyph takes.
  rightRoom -= widget->property("startGlyphRoom").toInt();
  if (rightRoom > leftRoom + kSlack)
    return QStringLiteral("sits towards the left (%1 px free on the right, %2 px on the left)")
        .arg(rightRoom)
        .arg(leftRoom);
  return {};
}

// Every visible text under `root` (itself included) that a right-to-left window lays out
// wrongly, one line each: "<control> \"<text>\": <fault>".
inline QStringList rightToLeftFaults(QWidget& root) {
  QStringList faults;
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  widgets.prepend(&root);
  for (QWidget* widget : widgets) {
    if (!widget->isVisible() || widget->width() <= 0) continue;
    // Set apart as left to right: an address, a version, code.
    if (widget->layoutDirection() == Qt::LeftToRight) continue;
    const QString fault = rightToLeftFault(widget);
    if (fault.isEmpty()) continue;
    QString name = widget->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(widget->metaObject()->className());
    const std::optional<ShownText> shown = shownText(widget);
    faults << QStringLiteral("%1 \"%2\": %3").arg(name, withoutDirectionControls(shown->text).left(60), fault);
  }
  return faults;
}

}  // namespace tovik::test
