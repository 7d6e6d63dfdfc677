#pragma once

// The mark of one of several exclusive choices: a ring, in the primary colour with a dot inside
// while chosen. Every screen that offers such a choice (the outbound interface in setup and in
// the advanced pages) draws this one mark, so the same choice looks the same wherever it is made.

#include <QWidget>

namespace tovik {

class RadioMark : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 20;

  explicit RadioMark(bool selected, QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_;
};

}  // namespace tovik
