#pragma once

// The process-wide facade of the native side. Its core-library operations are the only way the
// rest of the application reaches the core library; every call goes through invoke_ and the
// one core-library worker. It also holds the VPN data directory.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>
#include <QString>

#include "core/bridge/libxray/converted_outbounds.h"
#include "core/bridge/libxray/count_geo_data_request.h"
#include "core/bridge/libxray/libxray_invoke_exception.h"
#include "core/bridge/libxray/libxray_invoke_request.h"
#include "core/bridge/libxray/libxray_invoke_response.h"
#include "core/bridge/libxray/ping_batch_records.h"
#include "core/bridge/native/bridge_records.h"
#include "core/ffi/library/core_library_worker.h"
#include "core/ffi/vpn_constants.h"
#include "core/tools/json.h"

namespace tovik {

class DesktopCoreVpnApi;

class AppHostApi {
 public:
  // What the facade reaches outside the process. An empty member takes the default.
  struct Dependencies {
    // The core-library worker; default: the process-wide worker.
    std::shared_ptr<CoreLibraryWorker> worker;
    // The native side's answer for the VPN data directory; default: applicationSupportDir().
    std::function<QCoro::Task<QString>()> tunFilesDirSource;
    // Makes the native VPN commands for the VPN data directory (the platform's own, injected
    // by the composition root). Without one the VPN commands fail with "Native VPN commands
    // are not set up".
    std::function<std::unique_ptr<DesktopCoreVpnApi>(const QString& tunFilesDir)> vpnApiFactory;
  };

  // The facade of the process, made at its first use.
  static AppHostApi& instance();
  // Replaces the facade of the process (tests); nullptr makes a default one at the next use.
  static void setInstance(std::shared_ptr<AppHostApi> api);

  explicit AppHostApi(Dependencies dependencies = {});
  ~AppHostApi();
  AppHostApi(const AppHostApi&) = delete;
  AppHostApi& operator=(const AppHostApi&) = delete;

  // --- Core library operations. Failures of the call itself (size limit, library missing, a
  // failed call on the worker) reach the caller unchanged, except in xrayVersion.

  // Free local ports: exactly `count` distinct ports between 1 and 65535, none of
  // `excludePorts`, in the core's order. Fails with LibXrayInvokeException carrying the
  // core's error, or "Invalid free ports response" when that is empty.
  QCoro::Task<std::vector<int>> getFreePorts(int count, std::optional<std::vector<int>> excludePorts = std::nullopt);

  // Tests a complete configuration: the empty text when valid, else the core's error text.
  QCoro::Task<std::string> testXray(std::string xrayJson);

  // Checks that a routing-data file can be read: the empty text, else the core's error text. A
  // failure of the call itself is logged and passed on.
  QCoro::Task<std::string> countGeoData(CountGeoDataRequest payload);

  // One latency batch; LibXrayInvokeException on a failed reply.
  QCoro::Task<PingBatchResponse> pingBatch(PingBatchRequest payload);

  // The decoded subscription body; the age key is trimmed and sent only when not blank.
  // FormatError "Invalid decoded subscription text", or LibXrayInvokeException.
  QCoro::Task<std::string> decodeSubscriptionText(std::string text,
                                                  std::optional<std::string> ageSecretKey = std::nullopt);

  // The outbound objects of the share links in the text, in the core's order.
  // FormatError "Invalid import outbounds", or LibXrayInvokeException.
  QCoro::Task<std::vector<Json>> convertShareLinksToXrayJson(std::string text,
                                                             std::optional<std::string> ageSecretKey = std::nullopt);
  // The same outbounds as the reply's text where it can be read without a document (a list of
  // thousands of servers is turned into rows straight from it), else as documents.
  QCoro::Task<ConvertedOutbounds> convertShareLinks(std::string text,
                                                    std::optional<std::string> ageSecretKey = std::nullopt);
  // One conversion call per text, without a key, all in one turn of the library's worker; each
  // run's outbounds or its failure (what convertShareLinks would raise), in order.
  QCoro::Task<std::vector<ConvertedRun>> convertShareLinkRuns(std::vector<std::string> texts);

  // The share links of a configuration object (sent as two-space indented text); the empty
  // text when the reply has none. LibXrayInvokeException on a failed reply.
  QCoro::Task<std::string> convertXrayJsonToShareLinks(Json xrayJson);

  // The core's version, or the empty text on any failure. Never fails.
  QCoro::Task<std::string> xrayVersion();

  // --- Native VPN commands (UI thread). The commands never raise: a failure is a result with
  // state failed (permission state failed when the native side itself could not be reached).

  QCoro::Task<NativeVpnCommandResult> startVpn();
  QCoro::Task<NativeVpnCommandResult> stopVpn();
  QCoro::Task<NativeVpnCommandResult> readVpnStatus();
  // Completes when the core-process monitor observes; fails when its first process query fails.
  QCoro::Task<void> observeVpnStatus();
  void disposeVpnStatus();
  // No platform permission is needed on the desktop.
  QCoro::Task<PlatformPermissionResult> requestPlatformPermission();
  // No per-application routing on the desktop: always empty, and no icons.
  QCoro::Task<std::vector<AndroidAppInfo>> getInstalledApps();
  QCoro::Task<std::optional<QByteArray>> getAppIcon(std::string appId);
  // Forwarded to the bridge host interface, which has no handler on the desktop.
  QCoro::Task<AppleVpnCapabilities> appleVpnCapabilities();
  // Whether this is the system-extension edition of the native side: never on the desktop.
  // Completes at once and never fails.
  QCoro::Task<bool> usesSystemExtension();

  // --- The VPN data directory.

  // Empty until initTunFilesDir succeeds; then an absolute, normalised path that never changes.
  const QString& tunFilesDir() const { return tunFilesDir_; }
  VpnConstants vpnConstants() const { return VpnConstants(tunFilesDir_); }

  // Sets the directory from the native side's answer when it is not set yet. Fails with the
  // StateError "VPN data directory is unavailable" when the answer is not an absolute path.
  QCoro::Task<void> initTunFilesDir();

  // The per-user application-support folder, created when missing.
  static QCoro::Task<QString> applicationSupportDir();

 private:
  // Writes the request in the two-space form, checks both sizes, runs the call on the worker
  // and parses the reply. A reply with success false is returned, not raised.
  QCoro::Task<LibXrayInvokeResponse> invoke_(LibXrayInvokeRequest request);
  // A call whose payload is one text and an optional age key, with the request written without
  // a document. readPlain reads a reply of the plain successful form on the worker (nothing for
  // any other reply, which then goes through the general parser into `general`).
  template <typename T>
  struct TextReply {
    std::optional<T> plain;
    LibXrayInvokeResponse general;
  };
  template <typename T>
  QCoro::Task<TextReply<T>> invokeText_(LibXrayMethod method, std::string text, std::optional<std::string> ageSecretKey,
                                        std::function<std::optional<T>(std::string&)> readPlain);

  void setTunFilesDir_(const QString& path);
  // The native VPN commands, made at first use for the VPN data directory.
  QCoro::Task<DesktopCoreVpnApi*> nativeVpnApi_();

  std::shared_ptr<CoreLibraryWorker> worker_;
  std::function<QCoro::Task<QString>()> tunFilesDirSource_;
  QString tunFilesDir_;
  std::function<std::unique_ptr<DesktopCoreVpnApi>(const QString& tunFilesDir)> vpnApiFactory_;
  std::unique_ptr<DesktopCoreVpnApi> vpnApi_;
};

}  // namespace tovik
