/*
 * Singles out the link kinds that are subject to link control.
 */
#include "service/shared/share/app_links/tovik_link.h"

namespace tovik {

bool isControlLink(TovikLinkKind kind) {
  return kind == TovikLinkKind::connect || kind == TovikLinkKind::disconnect || kind == TovikLinkKind::toggle;
}

}  // namespace tovik
