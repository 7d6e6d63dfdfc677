#pragma once

// An application link ("tovik:") as the parser understands it.

#include <QString>
#include <optional>

namespace tovik {

enum class TovikLinkKind {
  add,         // a subscription URL
  importData,  // text of share links or a configuration
  connect,
  disconnect,
  toggle,
  widget,  // a home-screen widget's connect link; ignored on this platform
  open,    // bring the window forward
};

enum class TovikLinkNotice {
  invalid,          // a link that failed to parse, or whose handling failed
  controlDisabled,  // a control link while link control is off
};

struct TovikLink {
  TovikLinkKind kind = TovikLinkKind::open;
  // The subscription URL for add, the text for importData; nothing for every other kind.
  std::optional<QString> payload;

  bool operator==(const TovikLink&) const = default;
};

// connect, disconnect and toggle.
bool isControlLink(TovikLinkKind kind);

}  // namespace tovik
