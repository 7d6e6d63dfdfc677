#pragma once

// A plain text label takes its text's direction from the text itself, so a Latin name in a
// right-to-left window sits on the left. This label sits on its window's start side whatever
// its text, and follows a change of direction. An alignment a caller sets other than the start
// one (centred, or the end side) stays as set.

#include <QLabel>

namespace tovik {

class StartAlignedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit StartAlignedLabel(const QString& text = QString(), QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void alignToStart();
};

}  // namespace tovik
