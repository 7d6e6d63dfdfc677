#pragma once

// Turns a downloaded subscription body into server rows ready to insert. The core library
// decodes the body first (Base64, age decryption with the subscription's key). The plain text
// is then either share text (ordinary servers) or one or more complete Xray configurations
// from a provider panel: each becomes one provider row plus one outbound row per proxy
// outbound in it, and is kept only after the core library accepted its runtime form.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/subscription_enums.h"
#include "core/errors/errors.h"
#include "service/servers/subscription/subscription_input.h"

namespace tovik {

// The content is not what the subscription's provider mode needs (complete configurations).
class SubscriptionFormatMismatch : public FormatError {
 public:
  using FormatError::FormatError;
};

inline constexpr const char* kNeedsCompleteConfigurations =
    "The subscription must contain complete Xray JSON configurations";
inline constexpr const char* kNeedsConfigurationObjects = "The subscription must contain Xray configuration objects";
inline constexpr const char* kInvalidConfigurationStructure =
    "The subscription contains an invalid Xray configuration structure";
inline constexpr const char* kNoUsableConfigurations = "The selected mode contains no usable configurations";
inline constexpr const char* kNoUsableNodes = "The subscription contains no usable nodes";

struct SubscriptionConfigurationResult {
  std::vector<CoreConfigCompanion> rows;  // provider and outbound rows, in body order
  SubscriptionMode mode = SubscriptionMode::appManaged;
  bool convertedToOrdinary = false;

  // Rows of the type the mode offers: "Remnawave" for providerManaged, else "outbound".
  std::int64_t count() const;
};

// The rows of one complete configuration, and the row counting of both modes.
namespace SubscriptionRows {
inline const QString kOutbound = QStringLiteral("outbound");
inline const QString kProvider = QStringLiteral("Remnawave");
std::int64_t count(const std::vector<CoreConfigCompanion>& rows, SubscriptionMode mode);
}  // namespace SubscriptionRows

class SubscriptionConfigurationReader {
 public:
  struct Dependencies {
    // Body to plain text (the core library's decoding; the key only when present).
    std::function<QCoro::Task<std::string>(std::string text, std::optional<std::string> ageSecretKey)> decode;
    // Share text to outbound rows.
    std::function<QCoro::Task<std::vector<CoreConfigCompanion>>(std::string text)> parseShareText;
    // A runtime configuration text to "" (accepted) or the core's message.
    std::function<QCoro::Task<std::string>(std::string configuration)> testXray;
    // Runs the body while no routing-data file may change.
    std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()>)> withFiles;
  };

  // Every empty member takes the application's own (core library, share reader, routing data).
  explicit SubscriptionConfigurationReader(Dependencies dependencies = {});

  // Raises FormatError (SubscriptionFormatMismatch for content a provider mode cannot use), the
  // core library's LibXrayInvokeException, or the JSON syntax error of a malformed document.
  QCoro::Task<SubscriptionConfigurationResult> read(QString body, SubscriptionInput input);
  // The same of the body as received: UTF-8 goes on as it is; bytes that are not UTF-8 are read
  // as the text form reads them (each bad sequence a replacement character).
  QCoro::Task<SubscriptionConfigurationResult> read(QByteArray body, SubscriptionInput input);

 private:
  QCoro::Task<SubscriptionConfigurationResult> readOrdinary_(std::string text, bool convertedToOrdinary);

  Dependencies deps_;
};

}  // namespace tovik
