#pragma once

// The one select of the window: a box showing the current choice at its start and the kit's
// downward chevron at its end, 8 px apart at the least, so the chevron stays in its place
// whatever the length of the choice (a long choice is cut with an ellipsis before it). Pressing
// it opens its list under it: at least as wide as the box, its start edge on the box's, the
// current choice marked with the kit's check.

#include <QPushButton>
#include <QVariant>

class QAction;
class QMenu;

namespace tovik {

class SelectButton : public QPushButton {
  Q_OBJECT

 public:
  static constexpr int kChevronSize = 14;
  static constexpr int kChevronGap = 8;
  static constexpr int kMinimumHeight = 38;

  explicit SelectButton(QWidget* parent = nullptr);

  // The list this select opens; none until the first choice is added (an inert select has none).
  QMenu* list() const { return list_; }
  // One entry of the list; choosing it emits `chosen` with `value`.
  QAction* addChoice(const QVariant& value, const QString& label);
  void clearChoices();
  // Marks the entry of `value` as the current choice (none when no entry has it).
  void markChoice(const QVariant& value);
  // The entry carrying the mark, or none.
  QAction* markedChoice() const;
  // Opens the list under the box, or closes it when it is open.
  void toggleList();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void chosen(const QVariant& value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QMenu* list_ = nullptr;
  QVariant marked_;
};

}  // namespace tovik
