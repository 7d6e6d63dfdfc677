#pragma once

// A vertical list of any number of rows of which only the rows in sight exist as widgets. The
// list is as tall as all its rows together and sits in a scroll area (its own parent or any
// ancestor's); as the area scrolls, widgets of rows that leave the sight go back to a pool of
// their kind and are bound to the rows that come in. A row's height is either fixed (given by
// the caller) or measured from its bound widget (an estimate stands in until then).
//
// The caller keeps the data: the list asks for the row count, each row's kind and height, a new
// widget of a kind, and to bind a widget to a row. After a change of data, setRows() again (the
// widgets in sight stay with their rows where the kinds match, and are bound again). A hidden
// list (its page under another, its window not shown yet) makes and binds no row until it is
// shown. Tab meets the rows in sight top to bottom, after what precedes the list on its page,
// however their widgets were made or handed from row to row.

#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "pages/shared/rows/row_offsets.h"

class QAbstractScrollArea;
class QScrollBar;

namespace tovik {

// How long an idle turn makes row widgets ahead (for the next screens, or for the first screen
// before its rows arrive) before it leaves the rest to the next turn: a row or two, so that such
// a turn costs about a frame and a user's key or click waits no longer (each turn makes one at
// least).
inline constexpr qint64 kRowsAheadTurnNs = 1'000'000;

// One idle turn of making rows ahead: `makeOne` while `wanted` answers true, once at least when
// it does, then until the turn has run `budgetNs`. Answers whether rows are still wanted (the
// caller asks for another turn).
bool makeRowsAheadInTurn(const std::function<bool()>& wanted, const std::function<void()>& makeOne,
                         qint64 budgetNs = kRowsAheadTurnNs);

struct LazyRows {
  int count = 0;
  // Rows of one kind share their widgets; none: every row is of kind 0.
  std::function<int(int index)> kind;
  // A new widget for row index's kind, bound right after (the list becomes its parent: made with
  // the list as its parent, it is styled once); later rows of that kind may reuse it.
  std::function<QWidget*(int index)> create;
  // Shows row `index` in `widget`, a widget made for the row's kind.
  std::function<void(QWidget* widget, int index)> bind;
  // The row's fixed height; none (or no function): measured from its widget once bound.
  std::function<std::optional<int>(int index)> height;
  int estimatedHeight = 40;
  // Paints under the rows in sight (first..last, both included), e.g. cards around groups.
  std::function<void(class QPainter& painter, int first, int last)> paintUnder;
  // Widgets made ahead, a few in each idle turn once the rows in sight are laid out, so that a
  // scroll step binds made widgets instead of making and styling them: for each entry, widgets
  // of the kind of row `index` (made for that row, bound to others later) until rows `height`
  // tall would fill the sight and the overscan above and below it, never more than `limit` of
  // the kind, bound and spare together.
  struct Spare {
    int index = 0;
    int height = 40;
    int limit = 0;
  };
  std::vector<Spare> spares;
  // The rows' heights laid out ahead, off the UI thread, from `height` and `estimatedHeight`: with
  // a hundred thousand rows, filling them takes a good part of a frame. Taken when they hold
  // `count` rows; otherwise the list lays them out itself.
  std::optional<RowOffsets> offsets;
};

class LazyRowList : public QWidget {
  Q_OBJECT

 public:
  explicit LazyRowList(QWidget* parent = nullptr);

  void setRows(LazyRows rows);
  // The same rows with new facts: binds the widgets in sight again.
  void rebindVisible();
  // The next rows are other rows, not the same ones with new facts: the heights measured so far
  // do not hold for them (estimates stand in until they are measured again).
  void forgetHeights() { measuredWidth_ = -1; }
  // Rows within this many pixels above and below the sight get widgets too.
  void setOverscan(int pixels) { overscan_ = pixels; }
  int overscan() const { return overscan_; }
  // Every row's widget keeps this much room on its left and right.
  void setRowInsets(int left, int right);

  int count() const { return rows_.count; }
  int rowTop(int index) const { return static_cast<int>(offsets_.top(index)); }
  // The row at this height of the list (the first above it, the last below it; -1 when empty).
  int indexAt(int y) const { return offsets_.indexAt(y); }
  int rowHeight(int index) const { return offsets_.height(index); }
  // The widget bound to row index now, or none when the row is out of sight.
  QWidget* widgetAt(int index) const;
  // The rows that have widgets now, in order.
  std::vector<int> boundRows() const;
  // Every widget made so far (bound or pooled): how many the list keeps.
  int widgetCount() const { return made_; }
  // Whether widgets made ahead are still wanted (they are made in the next idle turns).
  bool makingSpares() const { return spareTimer_.isActive(); }
  // Scrolls the enclosing scroll area so that the row is in sight and lays it out.
  void ensureVisible(int index);
  // Lays the rows in sight out now (it also happens on every scroll and resize).
  void layoutRows();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int kindOf(int index) const { return rows_.kind ? rows_.kind(index) : 0; }
  // The kind a widget was made for (kept here: a property is found by name, at every scroll step).
  int widgetKind(const QWidget* widget) const {
    const auto found = kinds_.find(widget);
    return found == kinds_.end() ? 0 : found->second;
  }
  std::optional<int> fixedHeight(int index) const { return rows_.height ? rows_.height(index) : std::nullopt; }
  void resetOffsets(std::optional<RowOffsets> ahead = std::nullopt);
  // Rows measured at another width get their estimates back (fixed heights hold at any width).
  void forgetMeasured();
  void release(int index);
  QWidget* take(int index);
  int measure(QWidget* widget) const;
  // The part of the list in sight, in the list's coordinates.
  std::pair<int, int> sight() const;
  void watchScrollArea();
  void applyHeight();
  // Widgets of the spare's kind still wanted.
  int sparesWanted(const LazyRows::Spare& spare) const;
  // One idle turn's share of the spare widgets.
  void makeSpares();
  // Whether idle turns will make widgets of this kind.
  bool sparesComing(int kind) const;
  // Puts the rows in sight in the keyboard's order as they stand on screen, top to bottom, each
  // followed by its own focusable parts; only when those rows or their order changed.
  void orderFocusChain();
  // The focusable widget the rows follow in the window's focus chain (none: nothing precedes
  // them).
  QWidget* focusBeforeRows() const;
  // Whether a widget outside the list comes before it on its page.
  bool precedesOnPage(const QWidget* widget) const;
  bool hasPooled(int kind) const {
    const auto pooled = pool_.find(kind);
    return pooled != pool_.end() && !pooled->second.empty();
  }

  LazyRows rows_;
  RowOffsets offsets_;
  std::vector<bool> measured_;
  std::map<int, QWidget*> bound_;
  std::map<int, std::vector<QWidget*>> pool_;
  int made_ = 0;
  std::map<int, int> madeOfKind_;
  std::unordered_map<const QWidget*, int> kinds_;
  QTimer spareTimer_;
  // Rows of the margins around the sight wait for widgets made ahead.
  bool waiting_ = false;
  // After a jump, the margins' rows are bound in the next turn.
  QTimer marginTimer_;
  bool bindMarginsNow_ = false;
  int overscan_ = 200;
  QMargins insets_;
  // The rows' widgets as the focus chain last put them, and what the chain puts before them.
  std::vector<QWidget*> chained_;
  QPointer<QWidget> focusBefore_;
  int measuredWidth_ = -1;
  bool laying_ = false;
  // Rows were given new facts while the list was hidden: its widgets bind them when it is shown.
  bool stale_ = false;
  // The enclosing scroll area's sight and scroll bar (kept apart: the area may be going away
  // while its children still send events).
  QAbstractScrollArea* area_ = nullptr;
  QPointer<QWidget> viewport_;
  QPointer<QScrollBar> bar_;
};

}  // namespace tovik
