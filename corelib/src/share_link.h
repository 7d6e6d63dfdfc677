#pragma once

// Share links to Xray outbound objects and back, for vless, vmess (URI and the older Base64
// JSON form), trojan, shadowsocks (SIP002 and the older Base64 form), socks, http(s),
// hysteria2 and WireGuard.

#include "json_input.h"
#include "json_writer.h"

#include <string>
#include <string_view>

namespace tovik::corelib {

// One link to one outbound. Fails with CoreError naming what is wrong.
Json parseShareLink(std::string_view link);
// The same outbound appended to out as compact JSON text (as compactJson writes it); on failure
// out is left as it was.
void appendOutboundJson(std::string_view link, std::string& out);
// The same outbound written as the next value of w. On failure part of it may have been written:
// the caller rolls w back. checkedUtf8: the caller has found the link to be UTF-8 already (a line
// of a body checked as a whole).
void writeOutboundJson(std::string_view link, JsonWriter& w, bool checkedUtf8 = false);

// One outbound to one link. Fails with CoreError when the outbound has no link form.
std::string writeShareLink(const Json& outbound);

// True for protocols that carry traffic to a server (not freedom, blackhole, dns, loopback).
bool isProxyProtocol(const std::string& protocol);

// The 32-byte WireGuard key in standard padded Base64, or CoreError.
std::string normalizeWireGuardKey(const std::string& text);

}  // namespace tovik::corelib
