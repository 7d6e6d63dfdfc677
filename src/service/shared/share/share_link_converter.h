#pragma once

// Turns a text a user supplied (pasted, read from a file or a QR image, or a decoded
// subscription body) into Xray outbound objects, in the order of its lines. Legacy vmess
// links, WireGuard texts and SOCKS5 links are handled here; every other line goes to the core
// library, consecutive lines in one call (a run of thousands in pieces whose reply fits the
// call's size limit).

#include <QCoroTask>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge/libxray/converted_outbounds.h"
#include "core/tools/json.h"

namespace tovik {

class ShareLinkConverter {
 public:
  using CoreConvert =
      std::function<QCoro::Task<ConvertedOutbounds>(std::string text, std::optional<std::string> ageSecretKey)>;

  // Calls of several runs at once (one library call per run), their results in order.
  using CoreConvertRuns = std::function<QCoro::Task<std::vector<ConvertedRun>>(std::vector<std::string> texts)>;

  // Bound to the core library bridge's conversion.
  ShareLinkConverter();
  // Without convertRuns every run is its own call of convert.
  explicit ShareLinkConverter(CoreConvert convert, CoreConvertRuns convertRuns = {});

  // The outbounds of the text. Failures of single lines are skipped; the first one is raised
  // only when nothing at all was converted.
  QCoro::Task<std::vector<Json>> convert(std::string text, std::optional<std::string> ageSecretKey = std::nullopt);
  // The same outbounds, those of the core library left as the text of its reply where it can be.
  QCoro::Task<ConvertedOutbounds> convertOutbounds(std::string text,
                                                   std::optional<std::string> ageSecretKey = std::nullopt);

  // A base64 list of links opened; any other text unchanged.
  static std::string unwrap(const std::string& text);
  // SOCKS5 links rewritten into the core's "socks://" form; other lines unchanged. Fails with
  // FormatError "Invalid SOCKS share link".
  static std::string socksAlias(const std::string& line);
  // White space, "<", ">" or a control character: never part of a host.
  static bool invalidHost(const std::string& host);

 private:
  CoreConvert convert_;
  CoreConvertRuns convertRuns_;
};

}  // namespace tovik
