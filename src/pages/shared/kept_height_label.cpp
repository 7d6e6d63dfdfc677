/*
 * Answers a label's height for a width from a small memory of earlier answers, and measures when
 * the width is not found there. Changes that come as events clear the memory on arrival; for the
 * others, each query compares the label's settings with those last measured.
 */
#include "pages/shared/kept_height_label.h"

#include <QEvent>

namespace tovik {

KeptHeightLabel::KeptHeightLabel(QWidget* parent) : StartAlignedLabel(QString(), parent) {}

KeptHeightLabel::Measured KeptHeightLabel::measuredFor() const {
  return {text(), wordWrap(), margin(), indent(), alignment()};
}

int KeptHeightLabel::heightForWidth(int width) const {
  Measured now = measuredFor();
  if (!(now == measured_)) {
    forget();
    measured_ = std::move(now);
  }
  for (const auto& [known, height] : known_) {
    if (known == width) return height;
  }
  const int height = StartAlignedLabel::heightForWidth(width);
  // Places are overwritten in turn, 0, 1, 2, then 0 again, so a fourth width replaces the first.
  known_[next_] = {width, height};
  next_ = (next_ + 1) % known_.size();
  return height;
}

void KeptHeightLabel::forget() const {
  known_.fill({-1, 0});
  next_ = 0;
}

void KeptHeightLabel::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange: forget(); break;
    default: break;
  }
  StartAlignedLabel::changeEvent(event);
}

bool KeptHeightLabel::event(QEvent* event) {
  // Margins or an indent take room from the text.
  if (event->type() == QEvent::ContentsRectChange) forget();
  return StartAlignedLabel::event(event);
}

}  // namespace tovik
