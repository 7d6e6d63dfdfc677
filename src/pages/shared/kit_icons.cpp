/*
 * Draws the kit's glyphs from lines and paths and hands them out as cached pixmaps or as icons.
 * Both routes meet in paintGlyph, which centres and mirrors, and then in drawGlyph, where the
 * shapes are laid out as fractions of the square's side. An icon carries an engine with a function
 * for its colour, asked at each drawing, so a theme icon follows the palette while a fixed one
 * keeps its colour. The engine's icon name starts with the kit's prefix, and isKitIcon recognises
 * kit icons by it.
 */
#include "pages/shared/kit_icons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QtMath>
#include <functional>
#include <optional>

#include "pages/theme/color_manager.h"

namespace tovik {

namespace {

// Multiplies the alpha the colour already has: an opaque colour drops to 0.45, one at 0.5 to
// 0.225.
constexpr double kDisabledOpacity = 0.45;

// Gives the part of an icon's name that follows the kit's prefix. The switch has no default, so a
// compiler that checks enum switches can report a glyph added without a name.
const char* glyphName(KitGlyph glyph) {
  switch (glyph) {
    case KitGlyph::close: return "close";
    case KitGlyph::info: return "info";
    case KitGlyph::settings: return "settings";
    case KitGlyph::check: return "check";
    case KitGlyph::chevron: return "chevron";
    case KitGlyph::back: return "back";
    case KitGlyph::network: return "network";
    case KitGlyph::globe: return "globe";
    case KitGlyph::shield: return "shield";
    case KitGlyph::document: return "document";
    case KitGlyph::folder: return "folder";
    case KitGlyph::clipboard: return "clipboard";
    case KitGlyph::save: return "save";
    case KitGlyph::share: return "share";
    case KitGlyph::qrCode: return "qr-code";
    case KitGlyph::help: return "help";
    case KitGlyph::book: return "book";
    case KitGlyph::copy: return "copy";
    case KitGlyph::search: return "search";
    case KitGlyph::plus: return "plus";
    case KitGlyph::refresh: return "refresh";
    case KitGlyph::more: return "more";
    case KitGlyph::trash: return "trash";
    case KitGlyph::warning: return "warning";
    case KitGlyph::error: return "error";
    case KitGlyph::edit: return "edit";
    case KitGlyph::eye: return "eye";
    case KitGlyph::bolt: return "bolt";
    case KitGlyph::grip: return "grip";
    case KitGlyph::server: return "server";
    case KitGlyph::megaphone: return "megaphone";
    case KitGlyph::moveTo: return "move-to";
    case KitGlyph::chevronDown: return "chevron-down";
    case KitGlyph::moveUp: return "move-up";
    case KitGlyph::moveDown: return "move-down";
    case KitGlyph::sort: return "sort";
    case KitGlyph::reorder: return "reorder";
    case KitGlyph::unchosen: return "unchosen";
    case KitGlyph::address: return "address";
    case KitGlyph::transport: return "transport";
    case KitGlyph::port: return "port";
    case KitGlyph::filter: return "filter";
    case KitGlyph::device: return "device";
    case KitGlyph::interface: return "interface";
    case KitGlyph::appearance: return "appearance";
    case KitGlyph::dns: return "dns";
    case KitGlyph::wifi: return "wifi";
    case KitGlyph::minimize: return "minimize";
    case KitGlyph::maximize: return "maximize";
  }
  // Reached for a value that has no case above.
  return "glyph";
}

// Draws `glyph` in the square (0, 0, s, s) of the painter.
void drawGlyph(QPainter& painter, KitGlyph glyph, double s, const QColor& color) {
  painter.setRenderHint(QPainter::Antialiasing);
  // The stroke grows with the glyph but stays at least 1.5 wide: a side of 16 would give 1.45 and
  // gets 1.5, a side of 22 gets 2, one of 44 gets 4.
  QPen pen(color, qMax(1.5, s / 11));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The large rings take this width off their radius to keep the stroke inside the square. With s
  // = 22, w is 2 and the radius 9, so the outer edge of the stroke lies at 10 of the 11 available.
  const double w = pen.widthF();
  switch (glyph) {
    case KitGlyph::close: {
      const double m = s * 0.25;
      painter.drawLine(QPointF(m, m), QPointF(s - m, s - m));
      painter.drawLine(QPointF(s - m, m), QPointF(m, s - m));
      break;
    }
    case KitGlyph::info: {
      const double r = s / 2 - w;
      painter.drawEllipse(QPointF(s / 2, s / 2), r, r);
      painter.drawLine(QPointF(s / 2, s * 0.45), QPointF(s / 2, s * 0.7));
      // The dot is filled without an outline, since the pen would add half its width all round. At
      // 0.7 w in radius it is 1.4 strokes across, a little wider than the stem under it.
      painter.setBrush(color);
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QPointF(s / 2, s * 0.31), w * 0.7, w * 0.7);
      break;
    }
    case KitGlyph::settings: {
      const QPointF c(s / 2, s / 2);
      const double outer = s * 0.42;
      const double inner = s * 0.3;
      QPainterPath gear;
      // Sixteen points stand 22.5 degrees apart, and i / 2 takes them in pairs: 0 and 1 on the
      // outer radius, 2 and 3 on the inner, 4 and 5 on the outer again. Each outer pair is the
      // flat top of a tooth, which makes four teeth.
      for (int i = 0; i < 16; ++i) {
        const double angle = i * M_PI / 8;
        const double radius = (i / 2) % 2 == 0 ? outer : inner;
        const QPointF point(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        // The first point has to open the path; a lineTo there would draw a line from the origin.
        i == 0 ? gear.moveTo(point) : gear.lineTo(point);
      }
      gear.closeSubpath();
      painter.drawPath(gear);
      painter.drawEllipse(c, s * 0.12, s * 0.12);
      break;
    }
    case KitGlyph::check:
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.2, s * 0.53), QPointF(s * 0.42, s * 0.74), QPointF(s * 0.8, s * 0.3)}));
      break;
    // Points to the right as drawn; mirroring in paintGlyph makes it point left.
    case KitGlyph::chevron:
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.38, s * 0.22), QPointF(s * 0.66, s * 0.5), QPointF(s * 0.38, s * 0.78)}));
      break;
    case KitGlyph::back:
      painter.drawLine(QPointF(s * 0.2, s / 2), QPointF(s * 0.8, s / 2));
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.45, s * 0.25), QPointF(s * 0.2, s / 2), QPointF(s * 0.45, s * 0.75)}));
      break;
    case KitGlyph::network: {
      // Three linked nodes: an interface and the networks behind it.
      const double r = s * 0.11;
      const QPointF top(s / 2, s * 0.22);
      const QPointF left(s * 0.22, s * 0.78);
      const QPointF right(s * 0.78, s * 0.78);
      // A stem drops from the top node to a bar at half height, and two more drop from the ends of
      // the bar to the lower nodes.
      painter.drawLine(top, QPointF(s / 2, s * 0.5));
      painter.drawLine(QPointF(s * 0.22, s * 0.5), QPointF(s * 0.78, s * 0.5));
      painter.drawLine(QPointF(s * 0.22, s * 0.5), left);
      painter.drawLine(QPointF(s * 0.78, s * 0.5), right);
      // The discs come after the lines so that they cover the line ends. The pen is still on and
      // widens each disc by half a stroke.
      painter.setBrush(color);
      for (const QPointF& p : {top, left, right}) painter.drawEllipse(p, r, r);
      break;
    }
    case KitGlyph::globe: {
      const QPointF c(s / 2, s / 2);
      const double r = s / 2 - w;
      painter.drawEllipse(c, r, r);
      // The narrow ellipse has the full height of the ring and 0.45 of its width, and reads as a
      // meridian; the line below is the equator.
      painter.drawEllipse(c, r * 0.45, r);
      painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
      break;
    }
    case KitGlyph::shield: {
      QPainterPath shield;
      shield.moveTo(s / 2, s * 0.1);
      shield.lineTo(s * 0.84, s * 0.24);
      shield.cubicTo(s * 0.84, s * 0.6, s * 0.7, s * 0.8, s / 2, s * 0.92);
      // Mirrors the curve before it about x = 0.5: 0.84 pairs with 0.16 and 0.7 with 0.3. Changing
      // one side means changing the other to keep the shield even.
      shield.cubicTo(s * 0.3, s * 0.8, s * 0.16, s * 0.6, s * 0.16, s * 0.24);
      shield.closeSubpath();
      painter.drawPath(shield);
      break;
    }
    case KitGlyph::document: {
      painter.drawRoundedRect(QRectF(s * 0.22, s * 0.1, s * 0.56, s * 0.8), s * 0.08, s * 0.08);
      // The three lines sit 0.16 apart and keep 0.13 clear of the page's sides at 0.22 and 0.78.
      for (double y : {0.36, 0.52, 0.68}) painter.drawLine(QPointF(s * 0.35, s * y), QPointF(s * 0.65, s * y));
      break;
    }
    case KitGlyph::folder: {
      QPainterPath folder;
      folder.moveTo(s * 0.12, s * 0.26);
      // The top edge runs level as the tab up to 0.4, then slopes down to the lower edge of the
      // body at 0.36.
      folder.lineTo(s * 0.4, s * 0.26);
      folder.lineTo(s * 0.48, s * 0.36);
      folder.lineTo(s * 0.88, s * 0.36);
      folder.lineTo(s * 0.88, s * 0.8);
      folder.lineTo(s * 0.12, s * 0.8);
      folder.closeSubpath();
      painter.drawPath(folder);
      break;
    }
    case KitGlyph::clipboard: {
      painter.drawRoundedRect(QRectF(s * 0.22, s * 0.18, s * 0.56, s * 0.72), s * 0.07, s * 0.07);
      // The clip reaches from 0.1 to 0.24 and so straddles the board's top edge at 0.18.
      painter.drawRoundedRect(QRectF(s * 0.37, s * 0.1, s * 0.26, s * 0.14), s * 0.04, s * 0.04);
      for (double y : {0.46, 0.62}) painter.drawLine(QPointF(s * 0.35, s * y), QPointF(s * 0.65, s * y));
      break;
    }
    case KitGlyph::save: {
      // An arrow down into a tray.
      painter.drawLine(QPointF(s / 2, s * 0.14), QPointF(s / 2, s * 0.6));
      // The arrow's tip lies at 0.62, just past the end of the shaft at 0.6, so the round strokes
      // run together. The tray that follows is a polyline left open at the top.
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.3, s * 0.42), QPointF(s / 2, s * 0.62), QPointF(s * 0.7, s * 0.42)}));
      painter.drawPolyline(QPolygonF({QPointF(s * 0.16, s * 0.64), QPointF(s * 0.16, s * 0.86),
                                      QPointF(s * 0.84, s * 0.86), QPointF(s * 0.84, s * 0.64)}));
      break;
    }
    case KitGlyph::share: {
      const double r = s * 0.11;
      const QPointF top(s * 0.72, s * 0.22);
      const QPointF middle(s * 0.28, s * 0.5);
      const QPointF bottom(s * 0.72, s * 0.78);
      painter.drawLine(middle, top);
      painter.drawLine(middle, bottom);
      // As in the network glyph, the filled nodes are drawn last, over the ends of their lines.
      painter.setBrush(color);
      for (const QPointF& p : {top, middle, bottom}) painter.drawEllipse(p, r, r);
      break;
    }
    case KitGlyph::qrCode: {
      // Three finder squares and a few modules.
      const double box = s * 0.3;
      for (const QPointF& corner :
           {QPointF(s * 0.12, s * 0.12), QPointF(s * 0.58, s * 0.12), QPointF(s * 0.12, s * 0.58)}) {
        // The brush is cleared on each turn because the inner square below sets it; without this
        // the second and third outlines would be drawn filled.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(corner, QSizeF(box, box)));
        painter.setBrush(color);
        // An inset of 0.35 on both sides of a width of 0.3 adds up to the whole box, which centres
        // the inner square.
        painter.drawRect(QRectF(corner + QPointF(box * 0.35, box * 0.35), QSizeF(box * 0.3, box * 0.3)));
      }
      painter.setBrush(color);
      // Without a pen the modules keep their exact side: 2 for a glyph of 20.
      painter.setPen(Qt::NoPen);
      const double m = s * 0.1;
      for (const QPointF& p : {QPointF(s * 0.6, s * 0.6), QPointF(s * 0.78, s * 0.6), QPointF(s * 0.69, s * 0.72),
                               QPointF(s * 0.6, s * 0.8), QPointF(s * 0.8, s * 0.8)}) {
        painter.drawRect(QRectF(p, QSizeF(m, m)));
      }
      break;
    }
    case KitGlyph::help: {
      const double r = s / 2 - w;
      painter.drawEllipse(QPointF(s / 2, s / 2), r, r);
      QPainterPath mark;
      mark.moveTo(s * 0.37, s * 0.38);
      // The first curve arches from the left end over to the right, and the second bends back to
      // the centre line at 0.6, leaving a gap above the dot at 0.72.
      mark.cubicTo(s * 0.37, s * 0.24, s * 0.63, s * 0.24, s * 0.63, s * 0.38);
      mark.cubicTo(s * 0.63, s * 0.48, s * 0.5, s * 0.48, s * 0.5, s * 0.6);
      painter.drawPath(mark);
      painter.setBrush(color);
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QPointF(s / 2, s * 0.72), w * 0.7, w * 0.7);
      break;
    }
    case KitGlyph::book: {
      // An open book.
      QPainterPath book;
      // The outline starts at the top of the fold, goes round the left page, along the bottom and
      // up the right page back to its start. The last line then draws the fold itself, so the path
      // needs no closing.
      book.moveTo(s / 2, s * 0.26);
      book.cubicTo(s * 0.38, s * 0.18, s * 0.22, s * 0.18, s * 0.1, s * 0.22);
      book.lineTo(s * 0.1, s * 0.8);
      book.cubicTo(s * 0.22, s * 0.76, s * 0.38, s * 0.76, s / 2, s * 0.84);
      book.cubicTo(s * 0.62, s * 0.76, s * 0.78, s * 0.76, s * 0.9, s * 0.8);
      book.lineTo(s * 0.9, s * 0.22);
      book.cubicTo(s * 0.78, s * 0.18, s * 0.62, s * 0.18, s / 2, s * 0.26);
      book.lineTo(s / 2, s * 0.84);
      painter.drawPath(book);
      break;
    }
    case KitGlyph::copy: {
      painter.drawRoundedRect(QRectF(s * 0.34, s * 0.34, s * 0.52, s * 0.52), s * 0.07, s * 0.07);
      // The sheet behind shows just its left and top edges with short returns. Both ends stop at
      // 0.24, which leaves a gap of 0.1 before the front sheet at 0.34.
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.24, s * 0.66), QPointF(s * 0.14, s * 0.66), QPointF(s * 0.14, s * 0.14),
                     QPointF(s * 0.66, s * 0.14), QPointF(s * 0.66, s * 0.24)}));
      break;
    }
    case KitGlyph::search:
      painter.drawEllipse(QPointF(s * 0.44, s * 0.44), s * 0.24, s * 0.24);
      // The handle starts at the lens: on the diagonal the ring's edge is at 0.44 + 0.24 * 0.707,
      // about 0.61.
      painter.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.82, s * 0.82));
      break;
    case KitGlyph::plus:
      painter.drawLine(QPointF(s / 2, s * 0.22), QPointF(s / 2, s * 0.78));
      painter.drawLine(QPointF(s * 0.22, s / 2), QPointF(s * 0.78, s / 2));
      break;
    case KitGlyph::refresh: {
      // Most of a circle with an arrowhead at its open end.
      const QRectF ring(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
      // runs from 60 to 350 degrees and leaves a gap of 70.
      painter.drawArc(ring, 60 * 16, 290 * 16);
      // The point of the ring at 60 degrees, where the arc starts: about (0.65, 0.24). The sine is
      // subtracted because y grows downwards. A change to the arc's start angle has to be made
      // here too.
      const QPointF tip(s * 0.5 + s * 0.3 * std::cos(M_PI / 3), s * 0.5 - s * 0.3 * std::sin(M_PI / 3));
      painter.drawPolyline(QPolygonF({tip + QPointF(-s * 0.2, -s * 0.04), tip, tip + QPointF(-s * 0.02, s * 0.2)}));
      break;
    }
    case KitGlyph::more:
      // Filled without a pen, so the dots measure 0.16 across whatever the stroke width.
      painter.setBrush(color);
      painter.setPen(Qt::NoPen);
      for (double x : {0.22, 0.5, 0.78}) painter.drawEllipse(QPointF(s * x, s / 2), s * 0.08, s * 0.08);
      break;
    case KitGlyph::trash: {
      painter.drawLine(QPointF(s * 0.16, s * 0.26), QPointF(s * 0.84, s * 0.26));
      painter.drawPolyline(QPolygonF({QPointF(s * 0.38, s * 0.26), QPointF(s * 0.4, s * 0.14),
                                      QPointF(s * 0.6, s * 0.14), QPointF(s * 0.62, s * 0.26)}));
      // The bin narrows from 0.52 wide under the lid to 0.4 at the bottom. It stays open at the
      // top, where the lid's line already closes it.
      painter.drawPolyline(QPolygonF({QPointF(s * 0.24, s * 0.26), QPointF(s * 0.3, s * 0.86),
                                      QPointF(s * 0.7, s * 0.86), QPointF(s * 0.76, s * 0.26)}));
      for (double x : {0.43, 0.57}) painter.drawLine(QPointF(s * x, s * 0.42), QPointF(s * x, s * 0.7));
      break;
    }
    case KitGlyph::warning: {
      QPainterPath triangle;
      triangle.moveTo(s / 2, s * 0.12);
      triangle.lineTo(s * 0.9, s * 0.84);
      triangle.lineTo(s * 0.1, s * 0.84);
      triangle.closeSubpath();
      painter.drawPath(triangle);
      // The mark sits low in the triangle, where there is width for it: the stem ends at 0.58 and
      // the dot is centred at 0.71.
      painter.drawLine(QPointF(s / 2, s * 0.38), QPointF(s / 2, s * 0.58));
      painter.setBrush(color);
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QPointF(s / 2, s * 0.71), w * 0.7, w * 0.7);
      break;
    }
    case KitGlyph::error: {
      const double r = s / 2 - w;
      painter.drawEllipse(QPointF(s / 2, s / 2), r, r);
      // The ring is that of the info glyph, with the mark the other way up: the stem above and the
      // dot below.
      painter.drawLine(QPointF(s / 2, s * 0.28), QPointF(s / 2, s * 0.55));
      painter.setBrush(color);
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QPointF(s / 2, s * 0.7), w * 0.7, w * 0.7);
      break;
    }
    case KitGlyph::edit: {
      // A pencil lying from the lower left to the upper right.
      QPainterPath pencil;
      pencil.moveTo(s * 0.16, s * 0.84);
      pencil.lineTo(s * 0.2, s * 0.64);
      pencil.lineTo(s * 0.64, s * 0.2);
      pencil.lineTo(s * 0.8, s * 0.36);
      pencil.lineTo(s * 0.36, s * 0.8);
      pencil.closeSubpath();
      painter.drawPath(pencil);
      // The band ends exactly on the pencil's two long edges. Along the upper one x + y is 0.84,
      // as in 0.54 + 0.3; along the lower one it is 1.16, as in 0.7 + 0.46.
      painter.drawLine(QPointF(s * 0.54, s * 0.3), QPointF(s * 0.7, s * 0.46));
      break;
    }
    case KitGlyph::eye: {
      QPainterPath lid;
      lid.moveTo(s * 0.1, s / 2);
      // A quadratic curve with level ends rises halfway to its control point, so the lid peaks at
      // 0.31, not at 0.12. The lower lid mirrors it and reaches 0.69.
      lid.quadTo(s / 2, s * 0.12, s * 0.9, s / 2);
      lid.quadTo(s / 2, s * 0.88, s * 0.1, s / 2);
      painter.drawPath(lid);
      painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.13, s * 0.13);
      break;
    }
    case KitGlyph::bolt: {
      QPainterPath bolt;
      // The outline looks the same after a half turn about the centre: (0.58, 0.1) pairs with
      // (0.42, 0.9), and (0.24, 0.56) with (0.76, 0.44). A point that moves needs its partner
      // moved as well.
      bolt.moveTo(s * 0.58, s * 0.1);
      bolt.lineTo(s * 0.24, s * 0.56);
      bolt.lineTo(s * 0.48, s * 0.56);
      bolt.lineTo(s * 0.42, s * 0.9);
      bolt.lineTo(s * 0.76, s * 0.44);
      bolt.lineTo(s * 0.52, s * 0.44);
      bolt.closeSubpath();
      painter.drawPath(bolt);
      break;
    }
    case KitGlyph::grip:
      // Two columns of three dots, filled without a pen so that small sizes keep the gaps between
      // them.
      painter.setBrush(color);
      painter.setPen(Qt::NoPen);
      for (double x : {0.38, 0.62}) {
        for (double y : {0.26, 0.5, 0.74}) painter.drawEllipse(QPointF(s * x, s * y), s * 0.07, s * 0.07);
      }
      break;
    case KitGlyph::server: {
      // Two stacked units, each with a light.
      for (double top : {0.16, 0.54}) {
        painter.drawRoundedRect(QRectF(s * 0.14, s * top, s * 0.72, s * 0.3), s * 0.06, s * 0.06);
        // A point drawn with the round-capped pen is a disc as wide as the stroke. The 0.15 is
        // half the unit's height of 0.3, which centres the light vertically.
        painter.drawPoint(QPointF(s * 0.3, s * (top + 0.15)));
      }
      break;
    }
    case KitGlyph::megaphone: {
      QPainterPath horn;
      horn.moveTo(s * 0.14, s * 0.4);
      horn.lineTo(s * 0.34, s * 0.4);
      horn.lineTo(s * 0.78, s * 0.18);
      horn.lineTo(s * 0.78, s * 0.82);
      horn.lineTo(s * 0.34, s * 0.6);
      horn.lineTo(s * 0.14, s * 0.6);
      horn.closeSubpath();
      painter.drawPath(horn);
      // The handle starts on the horn's lower edge, which is level at 0.6 between x = 0.14 and
      // 0.34.
      painter.drawLine(QPointF(s * 0.3, s * 0.6), QPointF(s * 0.36, s * 0.84));
      break;
    }
    case KitGlyph::moveTo: {
      // A folder with an arrow into it.
      QPainterPath folder;
      folder.moveTo(s * 0.12, s * 0.3);
      folder.lineTo(s * 0.38, s * 0.3);
      folder.lineTo(s * 0.46, s * 0.4);
      folder.lineTo(s * 0.88, s * 0.4);
      folder.lineTo(s * 0.88, s * 0.84);
      folder.lineTo(s * 0.12, s * 0.84);
      folder.closeSubpath();
      painter.drawPath(folder);
      // The arrow runs at 0.62, halfway between the folder's body edge at 0.4 and its bottom at
      // 0.84.
      painter.drawLine(QPointF(s * 0.34, s * 0.62), QPointF(s * 0.64, s * 0.62));
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.54, s * 0.52), QPointF(s * 0.64, s * 0.62), QPointF(s * 0.54, s * 0.72)}));
      break;
    }
    case KitGlyph::chevronDown:
      // Has the proportions of the chevron given a quarter turn, 0.56 across and 0.28 deep. It is
      // even from left to right, so mirroring leaves it as it is.
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.22, s * 0.38), QPointF(s * 0.5, s * 0.66), QPointF(s * 0.78, s * 0.38)}));
      break;
    case KitGlyph::moveUp:
    case KitGlyph::moveDown: {
      // An arrow along the vertical axis; down is up turned over.
      const double head = glyph == KitGlyph::moveUp ? 0.2 : 0.8;
      const double tail = 1 - head;
      const double wing = glyph == KitGlyph::moveUp ? 0.45 : 0.55;
      painter.drawLine(QPointF(s / 2, s * head), QPointF(s / 2, s * tail));
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.25, s * wing), QPointF(s / 2, s * head), QPointF(s * 0.75, s * wing)}));
      break;
    }
    case KitGlyph::sort: {
      // An arrow up beside an arrow down.
      painter.drawLine(QPointF(s * 0.34, s * 0.18), QPointF(s * 0.34, s * 0.82));
      // The two arrowheads are 0.32 wide and centred on 0.34 and 0.66, so they meet at x = 0.5
      // without overlapping sideways, one at the top and one at the bottom.
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.18, s * 0.34), QPointF(s * 0.34, s * 0.18), QPointF(s * 0.5, s * 0.34)}));
      painter.drawLine(QPointF(s * 0.66, s * 0.18), QPointF(s * 0.66, s * 0.82));
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.5, s * 0.66), QPointF(s * 0.66, s * 0.82), QPointF(s * 0.82, s * 0.66)}));
      break;
    }
    case KitGlyph::reorder:
      // Three lines of a list, the middle one lifted out of line.
      painter.drawLine(QPointF(s * 0.16, s * 0.26), QPointF(s * 0.7, s * 0.26));
      painter.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.84, s * 0.5));
      painter.drawLine(QPointF(s * 0.16, s * 0.74), QPointF(s * 0.7, s * 0.74));
      break;
    case KitGlyph::unchosen: {
      // A smaller ring than that of the info glyph: for s = 22 the radius is 7.48 against 9.
      const double r = s * 0.34;
      painter.drawEllipse(QPointF(s / 2, s / 2), r, r);
      break;
    }
    case KitGlyph::address: {
      // A map pin.
      QPainterPath pin;
      pin.moveTo(s / 2, s * 0.9);
      pin.cubicTo(s * 0.3, s * 0.64, s * 0.2, s * 0.5, s * 0.2, s * 0.38);
      // The negative sweep goes clockwise, from the left over the top to the right. The arc's
      // circle is centred on (0.5, 0.38) with a radius of 0.3, so it starts at (0.2, 0.38), where
      // the curve before it ended; otherwise arcTo would add a joining line.
      pin.arcTo(QRectF(s * 0.2, s * 0.08, s * 0.6, s * 0.6), 180, -180);
      pin.cubicTo(s * 0.8, s * 0.5, s * 0.7, s * 0.64, s / 2, s * 0.9);
      painter.drawPath(pin);
      painter.drawEllipse(QPointF(s / 2, s * 0.38), s * 0.1, s * 0.1);
      break;
    }
    case KitGlyph::transport:
      // Traffic both ways: an arrow to the end over an arrow to the start.
      painter.drawLine(QPointF(s * 0.16, s * 0.34), QPointF(s * 0.84, s * 0.34));
      // The inner wings of both arrowheads end at a height of 0.5 but at opposite sides, x = 0.68
      // here and 0.32 below, which keeps them apart.
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.68, s * 0.18), QPointF(s * 0.84, s * 0.34), QPointF(s * 0.68, s * 0.5)}));
      painter.drawLine(QPointF(s * 0.16, s * 0.66), QPointF(s * 0.84, s * 0.66));
      painter.drawPolyline(
          QPolygonF({QPointF(s * 0.32, s * 0.5), QPointF(s * 0.16, s * 0.66), QPointF(s * 0.32, s * 0.82)}));
      break;
    case KitGlyph::port:
      // A plug: two pins over a body and its lead.
      painter.drawLine(QPointF(s * 0.38, s * 0.12), QPointF(s * 0.38, s * 0.3));
      painter.drawLine(QPointF(s * 0.62, s * 0.12), QPointF(s * 0.62, s * 0.3));
      // The body spans 0.3 to 0.62, so the pins end on its top edge and the lead starts on its
      // bottom edge.
      painter.drawRoundedRect(QRectF(s * 0.24, s * 0.3, s * 0.52, s * 0.32), s * 0.08, s * 0.08);
      painter.drawLine(QPointF(s / 2, s * 0.62), QPointF(s / 2, s * 0.88));
      break;
    case KitGlyph::filter: {
      // A funnel.
      QPainterPath funnel;
      funnel.moveTo(s * 0.14, s * 0.2);
      funnel.lineTo(s * 0.86, s * 0.2);
      funnel.lineTo(s * 0.58, s * 0.52);
      funnel.lineTo(s * 0.58, s * 0.82);
      // The spout is cut at a slant, its left side ending at 0.72 and its right side at 0.82.
      funnel.lineTo(s * 0.42, s * 0.72);
      funnel.lineTo(s * 0.42, s * 0.52);
      funnel.closeSubpath();
      painter.drawPath(funnel);
      break;
    }
    case KitGlyph::device:
      // A monitor on its stand.
      painter.drawRoundedRect(QRectF(s * 0.12, s * 0.16, s * 0.76, s * 0.5), s * 0.06, s * 0.06);
      // The stand starts at 0.66, the bottom edge of the screen (0.16 + 0.5).
      painter.drawLine(QPointF(s / 2, s * 0.66), QPointF(s / 2, s * 0.82));
      painter.drawLine(QPointF(s * 0.32, s * 0.84), QPointF(s * 0.68, s * 0.84));
      break;
    case KitGlyph::interface: {
      // A network socket seen from the front.
      QPainterPath socket;
      socket.moveTo(s * 0.14, s * 0.2);
      socket.lineTo(s * 0.86, s * 0.2);
      socket.lineTo(s * 0.86, s * 0.66);
      socket.lineTo(s * 0.66, s * 0.66);
      socket.lineTo(s * 0.66, s * 0.82);
      socket.lineTo(s * 0.34, s * 0.82);
      socket.lineTo(s * 0.34, s * 0.66);
      socket.lineTo(s * 0.14, s * 0.66);
      socket.closeSubpath();
      painter.drawPath(socket);
      // The contacts hang from the socket's top edge at 0.2.
      for (double x : {0.34, 0.5, 0.66}) painter.drawLine(QPointF(s * x, s * 0.2), QPointF(s * x, s * 0.34));
      break;
    }
    case KitGlyph::appearance: {
      // A circle, half of it filled: light and dark.
      const QPointF c(s / 2, s / 2);
      const double r = s / 2 - w;
      painter.drawEllipse(c, r, r);
      QPainterPath half;
      half.moveTo(c.x(), c.y() - r);
      // From the top of the circle, 90 degrees, the negative sweep runs clockwise to the bottom,
      // so the right half is the filled one. Closing the path draws the diameter.
      half.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90, -180);
      half.closeSubpath();
      // fillPath uses the colour directly and leaves the pen out, so the half disc gains no
      // outline of its own.
      painter.fillPath(half, color);
      break;
    }
    case KitGlyph::dns: {
      // A globe under a magnifier: a name looked up.
      const QPointF c(s * 0.42, s * 0.42);
      const double r = s * 0.28;
      painter.drawEllipse(c, r, r);
      painter.drawEllipse(c, r * 0.42, r);
      painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
      // The handle starts just outside the globe, whose edge on the diagonal is at 0.42 + 0.28 *
      // 0.707, about 0.62.
      painter.drawLine(QPointF(s * 0.64, s * 0.64), QPointF(s * 0.86, s * 0.86));
      break;
    }
    case KitGlyph::wifi: {
      // Two arcs over a dot.
      const QPointF c(s / 2, s * 0.8);
      for (double r : {0.3, 0.54}) {
        // Each arc is the quarter circle from 45 to 135 degrees, centred on straight up. The arcs
        // share the dot's centre at 0.8, so their tops lie at 0.5 and 0.26.
        painter.drawArc(QRectF(c.x() - s * r, c.y() - s * r, 2 * s * r, 2 * s * r), 45 * 16, 90 * 16);
      }
      painter.setBrush(color);
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(c, s * 0.07, s * 0.07);
      break;
    }
    case KitGlyph::minimize: painter.drawLine(QPointF(s * 0.25, s * 0.5), QPointF(s * 0.75, s * 0.5)); break;
    case KitGlyph::maximize: painter.drawRect(QRectF(s * 0.25, s * 0.25, s * 0.5, s * 0.5)); break;
  }
}

// Fits the glyph into any rectangle by taking its shorter side and centring the square: a
// rectangle of 30 by 20 gives a side of 20, moved 5 to the right. The save and restore give the
// caller's painter back its pen, brush, hints and transform, which drawGlyph changes.
void paintGlyph(QPainter& painter, KitGlyph glyph, const QRectF& rect, const QColor& color, bool mirrored) {
  const double s = std::min(rect.width(), rect.height());
  painter.save();
  painter.translate(rect.center() - QPointF(s / 2, s / 2));
  if (mirrored) {
    // Moving by s and then flipping the axis sends x to s - x, so with a side of 20 a point at 4
    // lands at 16. The flip alone would draw the glyph to the left of its square.
    painter.translate(s, 0);
    painter.scale(-1, 1);
  }
  drawGlyph(painter, glyph, s, color);
  painter.restore();
}

// The colour of an icon: fixed, a theme role, or none for the painter's pen.
using ColorSource = std::function<std::optional<QColor>()>;

// Draws a glyph for QIcon at whatever size is asked. The colour function is called for each
// drawing and its result is not kept, which lets one icon follow a theme or a painter's pen.
class KitIconEngine : public QIconEngine {
 public:
  KitIconEngine(KitGlyph glyph, ColorSource color, bool mirrored)
      : glyph_(glyph), color_(std::move(color)), mirrored_(mirrored) {}

  // QIcon clones the engine when a shared icon has to be detached. The copy takes the colour
  // function along, so it goes on following the same source.
  QIconEngine* clone() const override { return new KitIconEngine(glyph_, color_, mirrored_); }
  QString key() const override { return QStringLiteral("tovik-kit"); }
  // QIcon::name() returns this, and isKitIcon depends on the prefix.
  QString iconName() override { return QString::fromLatin1(kKitIconNamePrefix) + QLatin1String(glyphName(glyph_)); }

  // With no colour from the source, the painter's current pen decides, so an icon painted beside
  // text takes the colour set for that text.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const std::optional<QColor> fixed = color_();
    paintGlyph(*painter, glyph_, rect, inMode(fixed ? *fixed : painter->pen().color(), mode), mirrored_);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    // The pixmap is larger by the scale while the drawing stays in unscaled units: a size of 16 at
    // scale 2 gives 32 pixels, still drawn as a square of 16.
    QPixmap pixmap(size * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const std::optional<QColor> fixed = color_();
    // The painter here is a new one on the pixmap, and its pen says nothing about the
    // surroundings, so an icon without a colour of its own takes the palette's iconForeground.
    const QColor color = fixed ? *fixed : ColorManager::instance().palette().iconForeground;
    paintGlyph(painter, glyph_, QRectF(QPointF(0, 0), QSizeF(size)), inMode(color, mode), mirrored_);
    return pixmap;
  }

  // Glyphs are drawn, not picked from stored sizes, so the size asked for is the one given.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

 private:
  // Fades the colour for a disabled icon; the normal, active and selected modes share the
  // unchanged colour.
  static QColor inMode(QColor color, QIcon::Mode mode) {
    if (mode == QIcon::Disabled) color.setAlphaF(float(color.alphaF() * kDisabledOpacity));
    return color;
  }

  KitGlyph glyph_;
  // May return nothing, which leaves the choice to paint() or scaledPixmap().
  ColorSource color_;
  bool mirrored_;
};

}  // namespace

// The key holds each argument that affects the picture, so a new one that changes the look must
// join it, or a wrong pixmap would be found. A change of theme needs no clearing, as a new colour
// makes a new key. QPixmapCache belongs to the main thread, and so does this function.
QPixmap kitGlyph(KitGlyph glyph, int size, const QColor& color, qreal devicePixelRatio, bool mirrored) {
  // Drawn once for each look and kept in Qt's pixmap cache: a list draws the same few glyphs on
  // every row it makes as the user scrolls.
  const QString key = QStringLiteral("kit-glyph:%1:%2:%3:%4:%5")
                          .arg(static_cast<int>(glyph))
                          .arg(size)
                          .arg(color.isValid() ? QString::number(quint64(color.rgba64()), 16) : QStringLiteral("none"))
                          .arg(devicePixelRatio, 0, 'g', 17)
                          .arg(mirrored ? 1 : 0);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  // The size in device pixels is rounded to whole numbers: 16 at a ratio of 1.25 gives 20, and 15
  // at 1.5 gives 23 from 22.5.
  pixmap = QPixmap(QSize(size, size) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paintGlyph(painter, glyph, QRectF(0, 0, size, size), color, mirrored);
  // The painter lets go of the pixmap before the pixmap is shared with the cache and the caller.
  painter.end();
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

// The colour is captured by value and stays the same when the theme changes. The size goes unused,
// as the engine learns it at each drawing. QIcon takes ownership of the engine.
QIcon kitIcon(KitGlyph glyph, int /*size*/, const QColor& color, bool mirrored) {
  return QIcon(new KitIconEngine(
      glyph, [color]() -> std::optional<QColor> { return color; }, mirrored));
}

// Captures which palette member to read, not its colour, so the next drawing after a change of
// theme uses the new one. Pixmaps already taken from the icon keep the old colour.
QIcon kitThemeIcon(KitGlyph glyph, QColor AppPalette::*role, bool mirrored) {
  return QIcon(new KitIconEngine(
      glyph, [role]() -> std::optional<QColor> { return ColorManager::instance().palette().*role; }, mirrored));
}

// The empty result sends paint() to the painter's pen and scaledPixmap() to iconForeground.
QIcon kitTextIcon(KitGlyph glyph, bool mirrored) {
  return QIcon(new KitIconEngine(
      glyph, []() -> std::optional<QColor> { return std::nullopt; }, mirrored));
}

// A null icon gives false, and so does an icon whose name lacks the prefix.
bool isKitIcon(const QIcon& icon) {
  return !icon.isNull() && icon.name().startsWith(QLatin1String(kKitIconNamePrefix));
}

}  // namespace tovik
