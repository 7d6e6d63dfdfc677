/*
 * Turns the bytes of a request head into a LocalApiRequestHead, or into nothing when a rule is
 * broken. The text is split into lines, the request line is checked first, then each field line.
 * Body framing is settled last, from the collected fields, so that repeated fields are seen
 * together. The checks work on views into the caller's buffer; the parts that are kept are copied.
 */
#include "service/advanced/local_api/local_api_request_head.h"

#include <QList>
#include <algorithm>

namespace tovik {
namespace {

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  static constexpr QByteArrayView kOthers = "!#$%&'*+-.^_`|~";
  return kOthers.contains(c);
}

bool isToken(QByteArrayView text) { return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar); }

bool hasControlCharacters(QByteArrayView text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a byte such as 0xC3 is negative and would count as below 0x20; the
    // cast keeps UTF-8 text from being taken for control characters.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

QByteArrayView trimmed(QByteArrayView text) {
  while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
  while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) text.chop(1);
  return text;
}

std::optional<qint64> decimal(QByteArrayView text) {
  // Eighteen digits stay below the qint64 maximum of about 9.2e18, so the loop cannot overflow.
  // Signs and spaces are refused as non-digits; "120" builds up as 1, 12, 120.
  if (text.isEmpty() || text.size() > 18) return std::nullopt;
  qint64 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::vector<QByteArray> LocalApiRequestHead::values(QByteArrayView name) const {
  std::vector<QByteArray> found;
  for (const auto& [key, value] : headers) {
    if (key == name) found.push_back(value);
  }
  return found;
}

std::optional<LocalApiRequestHead> LocalApiRequestHead::parse(QByteArrayView text) {
  // Empty text still gives one empty line, so front() below has an element. Only CR LF pairs
  // split; a lone CR or LF stays inside its line and fails the checks there.
  const QList<QByteArrayView> lines = [&] {
    QList<QByteArrayView> result;
    qsizetype from = 0;
    while (true) {
      const qsizetype end = text.indexOf(QByteArrayView("\r\n"), from);
      if (end < 0) {
        result.push_back(text.sliced(from));
        break;
      }
      result.push_back(text.sliced(from, end - from));
      from = end + 2;
    }
    return result;
  }();

  LocalApiRequestHead head;
  const QByteArrayView requestLine = lines.front();
  // The target is whatever lies between the first and the last space: "GET /a b HTTP/1.1" yields
  // "/a b", which the check for a space then refuses.
  const qsizetype firstSpace = requestLine.indexOf(' ');
  const qsizetype lastSpace = requestLine.lastIndexOf(' ');
  if (firstSpace <= 0 || lastSpace <= firstSpace) return std::nullopt;
  head.method = requestLine.first(firstSpace).toByteArray();
  head.target = requestLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1).toByteArray();
  const QByteArrayView version = requestLine.sliced(lastSpace + 1);
  if (!isToken(head.method) || head.target.isEmpty() || head.target.contains(' ') ||
      hasControlCharacters(head.target)) {
    return std::nullopt;
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;

  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArrayView line = lines[i];
    const qsizetype colon = line.indexOf(':');
    // A folded line starts with white space; there is no white space before the colon.
    if (colon <= 0 || !isToken(line.first(colon))) return std::nullopt;
    const QByteArrayView value = trimmed(line.sliced(colon + 1));
    if (hasControlCharacters(value)) return std::nullopt;
    head.headers.emplace_back(line.first(colon).toByteArray().toLower(), value.toByteArray());
  }

  const std::vector<QByteArray> lengths = head.values("content-length");
  const std::vector<QByteArray> codings = head.values("transfer-encoding");
  if (lengths.size() > 1) return std::nullopt;
  if (!lengths.empty()) {
    head.contentLength = decimal(lengths.front());
    if (!head.contentLength) return std::nullopt;
  }
  // With both framings present, two readers could disagree on where the body ends, so the head is
  // refused instead of one framing being preferred.
  if (!codings.empty()) {
    if (codings.size() > 1 || codings.front().toLower() != "chunked" || head.contentLength || version == "HTTP/1.0") {
      return std::nullopt;
    }
    head.chunked = true;
  }
  for (const QByteArray& expect : head.values("expect")) {
    if (expect.toLower() == "100-continue") head.expectContinue = true;
  }
  return head;
}

}  // namespace tovik
