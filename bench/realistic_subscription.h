#pragma once

// Subscription bodies as providers serve them: mixed protocols and transports (REALITY, TLS,
// WebSocket, gRPC, HTTPUpgrade, XHTTP, mKCP; legacy Base64 VMess; Shadowsocks; Hysteria 2; SOCKS),
// IPv4, IPv6 and domain hosts, names in several scripts with emoji flags, written raw or
// percent-encoded; the whole body Base64-encoded.

#include <string>

namespace tovik::bench {

inline std::string realisticLinks(int links) {
  static const char* const kTemplates[] = {
      "vless://b831381d-6324-4d53-ad4f-8cda48b30811@node{}.example.com:443?encryption=none&flow=xtls-rprx-vision&"
      "security=reality&sni=www.example.com&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6ba8&"
      "type=tcp#%F0%9F%87%A9%F0%9F%87%AA%20Frankfurt%20{}",
      "vless://0f2e8a54-1111-4d53-ad4f-8cda48b30811@[2001:db8:{}::1]:8443?encryption=none&security=tls&"
      "sni=cdn.example.net&alpn=h2%2Chttp%2F1.1&type=ws&host=cdn.example.net&path=%2Fws%3Fed%3D2048#"
      "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 \xE6\x9D\xB1\xE4\xBA\xAC {}",
      "vmess://b831381d-6324-4d53-ad4f-8cda48b30811@198.51.100.{}:8443?encryption=auto&type=grpc&serviceName=svc&"
      "security=tls&sni=grpc.example.com#%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0%20{}",
      "trojan://p%40ss{}@[2001:db8::{}]:443?type=httpupgrade&host=up.example.org&path=%2Fup&sni=up.example.org#"
      "\xD8\xAA\xD9\x87\xD8\xB1\xD8\xA7\xD9\x86 {}",
      "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@203.0.113.{}:8388#SS%20%E2%9A%A1%20{}",
      "hysteria2://pw{}@hy{}.example.com:443?sni=hy.example.com&obfs=salamander&obfs-password=s3cret#"
      "%F0%9F%87%BA%F0%9F%87%B8%20Hy2%20{}",
      "vless://b831381d-6324-4d53-ad4f-8cda48b30811@x{}.example.com:443?encryption=none&security=tls&"
      "sni=x.example.com&type=xhttp&path=%2Fx&mode=auto#XHTTP%20{}",
      "vmess://eyJ2IjoiMiIsInBzIjoidm1lc3Mtd3MiLCJhZGQiOiJ2bS5leGFtcGxlLmNvbSIsInBvcnQiOiI0NDMiLCJpZCI6ImI4MzEz"
      "ODFkLTYzMjQtNGQ1My1hZDRmLThjZGE0OGIzMDgxMSIsImFpZCI6IjAiLCJuZXQiOiJ3cyIsInR5cGUiOiJub25lIiwiaG9zdCI6InZt"
      "LmV4YW1wbGUuY29tIiwicGF0aCI6Ii92bSIsInRscyI6InRscyJ9",
      "vless://b831381d-6324-4d53-ad4f-8cda48b30811@[2001:db8:{}::2]:2083?encryption=none&type=kcp&"
      "headerType=wechat-video&seed=k{}#mKCP%20{}",
      "socks://dXNlcjpwYXNz@192.0.2.{}:1080#SOCKS%20{}",
  };
  constexpr int kinds = sizeof kTemplates / sizeof kTemplates[0];
  std::string body;
  body.reserve(static_cast<std::size_t>(links) * 260);
  for (int i = 0; i < links; ++i) {
    std::string line = kTemplates[i % kinds];
    for (std::size_t at; (at = line.find("{}")) != std::string::npos;) {
      line.replace(at, 2, std::to_string(i % 250 + 1));
    }
    body += line;
    body += i % 3 == 0 ? "\r\n" : "\n";
  }
  return body;
}

}  // namespace tovik::bench
