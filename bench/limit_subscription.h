#pragma once

// Two subscription bodies around the core library's call limit, made of realistic links in whole
// lines: `under` escapes to at most the limit less the envelope, so its decode request fits
// whatever the envelope's exact size; `over` is `under` and the few lines more that take the
// escaped text alone past the limit. Both are within a few hundred bytes of it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/tools/json_span_reader.h"
#include "realistic_subscription.h"

namespace tovik::bench {

// The decode call's request holds the body as an escaped JSON text inside a short envelope; the
// envelope is well under this many bytes.
inline constexpr std::int64_t kEnvelopeAtMost = 256;

struct LimitBodies {
  std::string under;
  std::string over;
  std::int64_t underLinks = 0;
};

// Empty bodies when the realistic links run out before the limit.
inline LimitBodies bodiesAroundLimit(std::int64_t limit) {
  const std::string links = realisticLinks(130000);
  LimitBodies bodies;
  std::int64_t escaped = 0;
  bool underDone = false;
  for (std::size_t start = 0; start < links.size();) {
    const std::size_t end = std::min(links.find('\n', start), links.size() - 1) + 1;
    const std::string_view next(links.data() + start, end - start);
    std::string escapedLine;
    appendCompactJsonString(escapedLine, next);
    escaped += static_cast<std::int64_t>(escapedLine.size());
    if (!underDone && escaped > limit - kEnvelopeAtMost) {
      underDone = true;
      bodies.over = bodies.under;
    }
    if (underDone) {
      bodies.over += next;
      if (escaped > limit) return bodies;
    } else {
      bodies.under += next;
      ++bodies.underLinks;
    }
    start = end;
  }
  return {};
}

}  // namespace tovik::bench
