#pragma once

// Subscription bodies as providers serve them: mixed protocols and transports (REALITY, TLS,
// WebSocket, gRPC, HTTPUpgrade, XHTTP, mKCP; legacy Base64 VMess; Shadowsocks; Hysteria 2; SOCKS),
// IPv4, IPv6 and domain hosts, names in several scripts with emoji flags, written raw or
// percent-encoded; the whole body Base64-encoded.

#include <string>

namespace tovik::bench {

inline std::string base64Of(const std::string& bytes) {
  static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    for (std::size_t k = 0; k < 4; ++k) {
      out += i + k <= bytes.size() ? kAlphabet[(value >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return out;
}

// variant 0 gives the body as it always was; any other variant renames every server, so that a
// refresh from one variant to another finds no server unchanged.
inline std::string realisticLinks(int links, int variant = 0) {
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
    if (variant != 0) {
      const std::string mark = " v" + std::to_string(variant);
      if (line.find('#') != std::string::npos) {
        line += mark;
      } else {
        // The legacy link carries its name inside its Base64 document.
        line =
            "vmess://" + base64Of("{\"v\":\"2\",\"ps\":\"vmess-ws" + mark +
                                  "\",\"add\":\"vm.example.com\",\"port\":\"443\",\"id\":\"b831381d-6324-4d53-ad4f-"
                                  "8cda48b30811\",\"aid\":\"0\",\"net\":\"ws\",\"type\":\"none\",\"host\":\"vm.example."
                                  "com\",\"path\":\"/vm\",\"tls\":\"tls\"}");
      }
    }
    body += line;
    body += i % 3 == 0 ? "\r\n" : "\n";
  }
  return body;
}

}  // namespace tovik::bench
