#pragma once

// The trigger of a select: a button showing the current choice at its start and the kit's
// downward chevron at its end, 8 px apart at the least, so the chevron stays in its place
// whatever the length of the choice (a long choice is cut with an ellipsis before it).

#include <QPushButton>

namespace tovik {

class SelectButton : public QPushButton {
  Q_OBJECT

 public:
  static constexpr int kChevronSize = 14;
  static constexpr int kChevronGap = 8;

  explicit SelectButton(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tovik
