#pragma once

// One server of a subscription's node list: its icon (a provider's configuration shows the
// provider's mark, any other server a server), its name over its protocol, and the chevron of a
// row that opens something; a tap opens the server it shows. The row is one widget that paints
// its parts: a list of a hundred thousand servers makes its rows in sight as it opens, and every
// label or picture of a row would be one more widget for the style sheet to match and lay out.
//
// It looks and measures as a settings row with the same parts: 12 px around and between the
// parts, the name and the protocol 4 px apart and wrapped at the row's width, the start of each
// on the window's start side (the icon at the right and the chevron pointing left in a
// right-to-left window). A screen reader hears one button, named by the server and described by
// its protocol, whose press is the row's tap.

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "pages/shared/kit_icons.h"

namespace tovik {

class SourceNodeRow : public QWidget {
  Q_OBJECT

 public:
  // What the row shows.
  struct Facts {
    std::int64_t id = 0;
    QString name;
    QString protocol;
    bool provider = false;  // a provider's configuration
    bool operator==(const Facts&) const = default;
  };

  // `open` is handed the id of the server the row shows when it is tapped.
  explicit SourceNodeRow(std::function<void(std::int64_t id)> open, QWidget* parent = nullptr);

  // Shows another server (or the same one with new facts) in place; draws again only on a change.
  void setFacts(Facts facts);
  const Facts& facts() const { return facts_; }
  // The icon at the row's start.
  KitGlyph glyph() const { return facts_.provider ? KitGlyph::shield : KitGlyph::server; }
  // A tap on the row, as a click or a screen reader's press does it.
  void tap();

  // The height of a row whose name and protocol take one line each, for a widget whose own font
  // is `own` in a window `windowWidth` wide: what a list takes its rows to be until it measures them.
  static int oneLineHeight(const QFont& own, double windowWidth);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Texts {
    QRect name;
    QRect protocol;
    int height = 0;  // of the two with the gap between them
  };
  // Where the texts stand in a row `width` wide whose text column starts at x 0 and top 0.
  Texts textsFor(int width) const;
  int textWidth(int width) const;
  void forgetLook();

  std::function<void(std::int64_t)> open_;
  Facts facts_;
  bool shown_ = false;
  // Measured at one width: a list measures its rows in sight at every layout pass.
  mutable std::optional<std::pair<int, Texts>> measured_;
  // The fonts at the look's text size, made when first wanted after a change of look.
  mutable std::optional<std::pair<QFont, QFont>> fonts_;
  // The pictures drawn last, with what they were drawn from.
  struct Picture {
    QPixmap pixmap;
    KitGlyph glyph;
    QRgb color = 0;
    qreal ratio = 1;
    bool mirrored = false;
  };
  std::optional<Picture> icon_;
  std::optional<Picture> chevron_;
};

}  // namespace tovik
