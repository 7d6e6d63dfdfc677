#pragma once

// Helpers of the share-link tests: encoded fixtures, failure capture, and a facade on the
// stand-in core library that counts the conversion calls it makes.

#include <QByteArray>
#include <QProcess>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "core/tools/json.h"
#include "service/shared/share/share_link_converter.h"
#include "support/test_paths.h"

namespace tovik::test {

inline std::string base64(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}
inline std::string base64UrlUnpadded(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

// The FormatError message of the action, or "" when it succeeded.
inline std::string formatFailure(const std::function<void()>& action) {
  try {
    action();
  } catch (const FormatError& error) {
    return error.message();
  }
  return "";
}

// Output of a `wg` command (WireGuard's own tools make the keys, so they are real ones).
inline std::string wg(const QStringList& arguments, const std::string& input = {}) {
  QProcess process;
  process.start(QStringLiteral("wg"), arguments);
  if (!input.empty()) process.write(input.data(), static_cast<qint64>(input.size()));
  process.closeWriteChannel();
  if (!process.waitForFinished(10000) || process.exitCode() != 0) {
    ADD_FAILURE() << "wg failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  return process.readAllStandardOutput().trimmed().toStdString();
}

struct WgKeys {
  std::string privateKey;
  std::string publicKey;
  std::string preSharedKey;
};

inline const WgKeys& wgKeys() {
  static const WgKeys keys = [] {
    WgKeys made;
    made.privateKey = wg({QStringLiteral("genkey")});
    made.publicKey = wg({QStringLiteral("pubkey")}, made.privateKey + "\n");
    made.preSharedKey = wg({QStringLiteral("genpsk")});
    return made;
  }();
  return keys;
}

// The facade on the built stand-in core library, with each conversion call recorded.
class CountingCore {
 public:
  CountingCore()
      : api_(AppHostApi::Dependencies{
            .worker = std::make_shared<CoreLibraryWorker>(requiredTestPath("TOVIK_CORE_LIBRARY_PATH"))}) {}

  ShareLinkConverter converter() {
    return ShareLinkConverter([this](std::string text, std::optional<std::string> key) {
      calls.push_back(text);
      return api_.convertShareLinks(std::move(text), std::move(key));
    });
  }
  AppHostApi& api() { return api_; }

  std::vector<std::string> calls;

 private:
  AppHostApi api_;
};

}  // namespace tovik::test
