#pragma once

// Checks of a shown window as a newcomer meets it: where Tab goes, which icons its controls
// carry, and whether any text is cut off.

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/kit_glyph_view.h"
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

// The glyphs of the kit, first to last.
inline std::vector<KitGlyph> everyKitGlyph() {
  std::vector<KitGlyph> glyphs;
  for (int i = 0; i <= static_cast<int>(KitGlyph::maximize); ++i) glyphs.push_back(static_cast<KitGlyph>(i));
  return glyphs;
}

// Which glyph a kit icon draws, read from its name.
inline std::optional<KitGlyph> glyphOfIcon(const QIcon& icon) {
  if (!isKitIcon(icon)) return std::nullopt;
  for (const KitGlyph glyph : everyKitGlyph()) {
    if (kitTextIcon(glyph).name() == icon.name()) return glyph;
  }
  return std::nullopt;
}

// The pixels a picture covers, as one flag per pixel.
inline std::vector<bool> coveredPixels(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  std::vector<bool> covered;
  covered.reserve(static_cast<std::size_t>(image.width() * image.height()));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) covered.push_back(qAlpha(image.pixel(x, y)) > 100);
  }
  return covered;
}

// Which glyph a picture shows: the glyph whose drawing covers the same pixels at that size, in
// either direction (the colour does not matter; a greyed or scaled picture matches none).
inline std::optional<KitGlyph> glyphOfPicture(const QImage& picture) {
  if (picture.isNull() || picture.width() != picture.height() || picture.width() > 64) return std::nullopt;
  struct Drawn {
    KitGlyph glyph;
    std::vector<bool> covered;
    int inked;
  };
  static std::map<int, std::vector<Drawn>> drawnAt;
  auto& drawn = drawnAt[picture.width()];
  if (drawn.empty()) {
    for (const KitGlyph glyph : everyKitGlyph()) {
      for (const bool mirrored : {false, true}) {
        std::vector<bool> covered = coveredPixels(kitGlyph(glyph, picture.width(), Qt::black, 1.0, mirrored).toImage());
        const int inked = int(std::count(covered.begin(), covered.end(), true));
        drawn.push_back({glyph, std::move(covered), inked});
      }
    }
  }
  const std::vector<bool> shown = coveredPixels(picture);
  for (const Drawn& candidate : drawn) {
    if (candidate.inked == 0) continue;
    int differing = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) differing += shown[i] != candidate.covered[i];
    if (differing * 50 <= candidate.inked) return candidate.glyph;
  }
  return std::nullopt;
}

// Which glyph a widget shows on its own: a label's picture, or a small square widget that draws
// one glyph over its whole area (the kit's glyph views).
inline std::optional<KitGlyph> glyphOfWidget(QWidget* w) {
  if (auto* view = qobject_cast<KitGlyphView*>(w)) return view->glyph();
  if (auto* label = qobject_cast<QLabel*>(w)) {
    const QPixmap picture = label->pixmap();
    if (picture.isNull()) return std::nullopt;
    QImage image = picture.toImage();
    if (picture.devicePixelRatio() != 1.0) image = image.scaled(picture.deviceIndependentSize().toSize());
    return glyphOfPicture(image);
  }
  if (w->width() != w->height() || w->width() > 32 || !w->children().isEmpty()) return std::nullopt;
  if (qobject_cast<QAbstractButton*>(w)) return std::nullopt;
  QImage drawn(w->size(), QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  w->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
  return glyphOfPicture(drawn);
}

// What a control or a row says it is: a button's text, tip or name; for a glyph shown on its
// own, the first text of the nearest part of the window around it that has one. The user's data
// and anything after ": " are left out ("Use: Office" means "Use").
inline QString shownMeaning(const QString& text) {
  QString words = screenWords(text).trimmed();
  const qsizetype colon = words.indexOf(QStringLiteral(": "));
  if (colon > 0) words = words.left(colon);
  while (words.endsWith(QLatin1Char(':'))) words.chop(1);
  return words.trimmed();
}

inline QString meaningAround(QWidget* glyph) {
  QWidget* around = glyph->parentWidget();
  for (int level = 0; around && level < 3; ++level, around = around->parentWidget()) {
    for (QLabel* label : around->findChildren<QLabel*>()) {
      if (label == glyph || label->isHidden()) continue;
      const QString meaning = shownMeaning(label->text());
      if (!meaning.isEmpty()) return meaning;
    }
  }
  return {};
}

// The glyphs that mark a control's working rather than what a row is about (a chevron that
// opens, a check that marks the choice, a tip's "i"): these may stand beside any title.
inline bool isControlGlyph(KitGlyph glyph) {
  switch (glyph) {
    case KitGlyph::chevron:
    case KitGlyph::chevronDown:
    case KitGlyph::back:
    case KitGlyph::check:
    case KitGlyph::unchosen:
    case KitGlyph::close:
    case KitGlyph::info:
    case KitGlyph::help:
    case KitGlyph::more:
    case KitGlyph::grip:
    case KitGlyph::minimize:
    case KitGlyph::maximize: return true;
    default: return false;
  }
}

// Every glyph the window shows beside a meaning: (glyph, what it stands beside).
inline std::vector<std::pair<KitGlyph, QString>> shownGlyphs(QWidget* root) {
  std::vector<std::pair<KitGlyph, QString>> shown;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root)) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      QIcon icon = button->icon();
      if (auto* progress = qobject_cast<IconProgressButton*>(button)) icon = progress->buttonIcon();
      const std::optional<KitGlyph> glyph = glyphOfIcon(icon);
      if (!glyph) continue;
      QString meaning = shownMeaning(button->text());
      if (meaning.isEmpty()) meaning = shownMeaning(button->toolTip());
      if (meaning.isEmpty()) meaning = shownMeaning(button->accessibleName());
      if (!meaning.isEmpty()) shown.emplace_back(*glyph, meaning);
      continue;
    }
    const std::optional<KitGlyph> glyph = glyphOfWidget(w);
    if (!glyph || isControlGlyph(*glyph)) continue;
    const QString meaning = meaningAround(w);
    if (!meaning.isEmpty()) shown.emplace_back(*glyph, meaning);
  }
  return shown;
}

// The meanings that once borrowed another's glyph (the network tree, the gear), each with the
// glyphs that may stand for it (a choice's mark changes with its state).
inline const std::map<QString, std::set<KitGlyph>>& ownGlyphMeanings() {
  static const std::map<QString, std::set<KitGlyph>> meanings{
      {QStringLiteral("IP addresses or ranges"), {KitGlyph::address}},
      {QStringLiteral("Network type"), {KitGlyph::transport}},
      {QStringLiteral("Use"), {KitGlyph::unchosen, KitGlyph::check}},
      {QStringLiteral("Check for updates"), {KitGlyph::refresh}},
      {QStringLiteral("Other DNS queries"), {KitGlyph::dns}},
      {QStringLiteral("Target port"), {KitGlyph::port}},
      {QStringLiteral("More matching conditions"), {KitGlyph::filter}},
      {QStringLiteral("Xray outbound interface"), {KitGlyph::interface}},
      {QStringLiteral("Appearance"), {KitGlyph::appearance}},
  };
  return meanings;
}

// Each meaning of the list above that the window shows with a glyph not its own (English texts).
inline QStringList borrowedGlyphs(QWidget* root) {
  QStringList faults;
  for (const auto& [glyph, meaning] : shownGlyphs(root)) {
    const auto own = ownGlyphMeanings().find(meaning);
    if (own == ownGlyphMeanings().end() || own->second.contains(glyph)) continue;
    const QString fault = QStringLiteral("\"%1\" shows the glyph %2").arg(meaning, kitTextIcon(glyph).name());
    if (!faults.contains(fault)) faults << fault;
  }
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
