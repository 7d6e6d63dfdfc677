#pragma once

// A wrapped label that keeps the heights it answered for its last few widths. The layouts around
// a wrapped label ask for its height at every pass, several times a pass when they are nested,
// and a plain label lays its whole text out again for each answer (for the exit picker's note and
// group headings, that was the largest part of the turn that showed its card). The heights are
// forgotten when the text, the font, the look, the direction, the wrapping, the alignment or the
// margins change.

#include <QString>
#include <array>
#include <cstddef>
#include <utility>

#include "pages/shared/start_aligned_label.h"

namespace tovik {

class KeptHeightLabel : public StartAlignedLabel {
  Q_OBJECT

 public:
  explicit KeptHeightLabel(QWidget* parent = nullptr);

  int heightForWidth(int width) const override;

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void forget() const;

  // What the heights were measured for, of what a label's setters change without an event.
  struct Measured {
    QString text;
    bool wordWrap = false;
    int margin = 0;
    int indent = -1;
    Qt::Alignment alignment;
    bool operator==(const Measured&) const = default;
  };
  Measured measuredFor() const;

  mutable Measured measured_;
  // Width and height pairs; a width of -1 is an empty place.
  mutable std::array<std::pair<int, int>, 3> known_{{{-1, 0}, {-1, 0}, {-1, 0}}};
  mutable std::size_t next_ = 0;
};

}  // namespace tovik
