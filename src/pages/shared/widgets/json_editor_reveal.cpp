/*
 * Pure integer arithmetic, with no widget involved.
 */
#include "pages/shared/widgets/json_editor_reveal.h"

#include <algorithm>

namespace tovik {

int jsonEditorRevealPosition(const JsonEditorRevealInput& in) {
  const int viewportBottom = in.viewportTop + in.viewportHeight;
  int delta = 0;
  if (in.editorHeight <= in.viewportHeight) {
    const int editorBottom = in.editorTop + in.editorHeight;
    delta = std::max(0, editorBottom - viewportBottom);
  } else if (in.caretTop < in.viewportTop) {
    delta = in.caretTop - in.viewportTop;
  } else if (in.caretTop + in.lineHeight > viewportBottom) {
    delta = in.caretTop + in.lineHeight - viewportBottom;
  }
  // std::clamp needs ordered bounds, so a maximum below minimum counts as minimum.
  return std::clamp(in.viewportTop + delta, in.minimum, std::max(in.minimum, in.maximum));
}

}  // namespace tovik
