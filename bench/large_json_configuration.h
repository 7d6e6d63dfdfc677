#pragma once

// A configuration of about 5 MB: outbounds of the kind a large subscription produces, written
// the way a person would lay them out (one outbound per line).

#include <QString>

namespace bench {

inline QString largeJsonConfiguration() {
  QString text = "{\"outbounds\": [\n";
  int i = 0;
  while (text.size() < 5 * 1024 * 1024) {
    if (i) text += ",\n";
    text += QStringLiteral(
                "  {\"tag\": \"server-%1\", \"protocol\": \"vless\", \"settings\": {\"vnext\": [{\"address\": "
                "\"host%1.example.com\", \"port\": 443, \"users\": [{\"id\": \"b831381d-6324-4d53-ad4f-8cda48b30811\", "
                "\"encryption\": \"none\", \"flow\": \"xtls-rprx-vision\"}]}]}, \"streamSettings\": {\"network\": "
                "\"tcp\", \"security\": \"reality\", \"realitySettings\": {\"serverName\": \"www.example.org\", "
                "\"publicKey\": \"Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw\", \"shortId\": \"6ba85179e30d4fc2\"}}}")
                .arg(i);
    ++i;
  }
  text += "\n]}";
  return text;
}

}  // namespace bench
