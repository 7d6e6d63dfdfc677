#pragma once

// A typical stored server for the benchmarks that fill a database: a VLESS outbound over TCP
// with REALITY, as share links give them, with a flag in its name.

#include <algorithm>
#include <string>

#include "service/servers/outbound/outbound_rows.h"

namespace tovik {

inline CoreConfigCompanion typicalServer(int i) {
  const std::string n = std::to_string(i);
  const Json outbound = {
      {"protocol", "vless"},
      {"settings",
       {{"vnext",
         {{{"address", "node-" + n + ".example.net"},
           {"port", 443},
           {"users",
            {{{"id", "5b1f6c2e-7d2a-4c55-9a43-" + std::string(12 - std::min<size_t>(12, n.size()), '0') + n},
              {"encryption", "none"},
              {"flow", "xtls-rprx-vision"}}}}}}}}},
      {"streamSettings",
       {{"network", "tcp"},
        {"security", "reality"},
        {"realitySettings",
         {{"serverName", "www.example.com"},
          {"publicKey", "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw"},
          {"shortId", "6ba85179e30d4fc2"},
          {"fingerprint", "chrome"}}}}},
      {"tag", "\U0001F1E9\U0001F1EA Server " + n}};
  return outboundCompanion(outbound);
}

}  // namespace tovik
