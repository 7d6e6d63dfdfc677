#include "service/connect/platform/connection_platform_requirements.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "core/constants/platform.h"
#include "core/errors/errors.h"
#include "service/advanced/tunnel/outbound_interface_query.h"
#include "service/connect/text_tools.h"

namespace tovik {
namespace {

bool desktop(ConnectionPlatform platform) {
  return platform == ConnectionPlatform::windows || platform == ConnectionPlatform::linux;
}

// "Uid:" followed by four zeros: real, effective, saved and file-system user ids are root.
bool statusSaysRoot(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(file.read(64 * 1024));
  static const QRegularExpression root(QStringLiteral("^Uid:\\s+0\\s+0\\s+0\\s+0$"),
                                       QRegularExpression::MultilineOption);
  return root.match(text).hasMatch();
}

}  // namespace

ConnectionPlatformRequirementException::ConnectionPlatformRequirementException(
    ConnectionPlatformRequirementFailure failure)
    : failure_(failure),
      reason_(failure == ConnectionPlatformRequirementFailure::outboundInterfaceRequired ? "interfaceRequired"
                                                                                         : "interfaceUnavailable") {}

ConnectionPlatformRequirements::ConnectionPlatformRequirements() : ConnectionPlatformRequirements(Dependencies()) {}

ConnectionPlatformRequirements::ConnectionPlatformRequirements(Dependencies d)
    : platform_(d.platform.value_or(runningConnectionPlatform())),
      interfaceNames_(std::move(d.interfaceNames)),
      interfaceOptions_(std::move(d.interfaceOptions)),
      windowsRuntimeFolder_(std::move(d.windowsRuntimeFolder)),
      linuxProbe_(std::move(d.linuxProbe)) {
  if (!interfaceOptions_) {
    interfaceOptions_ = []() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
      const OutboundInterfaceQuery query;
      std::vector<OutboundInterfaceOption> options = co_await query.queryXrayOutboundInterfaces();
      co_return options;
    };
  }
  if (!interfaceNames_) {
    interfaceNames_ = []() -> QCoro::Task<std::set<std::string>> {
      const OutboundInterfaceQuery query;
      const auto candidates = co_await query.queryXrayOutboundInterfaceList();
      std::set<std::string> names;
      for (const auto& candidate : candidates) names.insert(candidate.name);
      co_return names;
    };
  }
}

void ConnectionPlatformRequirements::ensureLinuxRuntime() const {
  const QFileInfo core(linuxProbe_.corePath);
  const bool executable =
      core.isFile() && (core.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
  if (!executable || !QFileInfo::exists(linuxProbe_.tunDevicePath)) {
    throw StateError("TovikCore / TUN is unavailable");
  }
  if (statusSaysRoot(linuxProbe_.processStatusPath)) return;
  if (!linuxProbe_.hasNetworkCapabilities || !linuxProbe_.hasNetworkCapabilities(linuxProbe_.corePath)) {
    throw StateError("cap_net_admin / cap_net_raw are unavailable");
  }
}

QCoro::Task<void> ConnectionPlatformRequirements::ensureRuntime() const {
  if (platform_ == ConnectionPlatform::windows) {
    const QString folder =
        windowsRuntimeFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : windowsRuntimeFolder_;
    for (const char* name : {"libXray.dll", "TovikCore.exe", "wintun.dll", "TovikCoreLauncher.exe"}) {
      if (!QFileInfo(QDir(folder).filePath(QString::fromLatin1(name))).isFile()) {
        throw StateError(std::string("Windows runtime file is unavailable: ") + name);
      }
    }
  } else if (platform_ == ConnectionPlatform::linux) {
    ensureLinuxRuntime();
  }
  co_return;
}

QCoro::Task<std::string> ConnectionPlatformRequirements::resolveOutboundInterface(std::string name) const {
  if (!desktop(platform_) || !connect_text::trimmed(name).empty()) co_return name;
  const std::vector<OutboundInterfaceOption> options = co_await interfaceOptions_();
  if (options.empty()) co_return name;
  for (const OutboundInterfaceOption& option : options) {
    if (option.isCurrent) {
      std::string current = option.name;
      co_return current;
    }
  }
  std::string first = options.front().name;
  co_return first;
}

QCoro::Task<void> ConnectionPlatformRequirements::ensureOutboundInterface(std::string name) const {
  if (!desktop(platform_)) co_return;
  if (connect_text::trimmed(name).empty() || name.find('\0') != std::string::npos) {
    throw ConnectionPlatformRequirementException(ConnectionPlatformRequirementFailure::outboundInterfaceRequired);
  }
  const std::set<std::string> names = co_await interfaceNames_();
  if (!names.contains(name)) {
    throw ConnectionPlatformRequirementException(ConnectionPlatformRequirementFailure::outboundInterfaceUnavailable);
  }
}

void validateLocalDnsNetworkPolicy(const Json& configuration, bool interfaceRequired) {
  if (!interfaceRequired || !configuration.is_object()) return;
  const auto dns = configuration.find("dns");
  if (dns == configuration.end() || !dns->is_object()) return;
  const auto servers = dns->find("servers");
  if (servers == dns->end() || !servers->is_array()) return;
  for (const Json& server : *servers) {
    const Json address = server.is_object() ? server.value("address", Json()) : server;
    if (!address.is_string()) continue;
    const QUrl url(QString::fromStdString(address.get<std::string>()), QUrl::StrictMode);
    if (!url.isValid()) continue;
    if (url.scheme().toLower().endsWith(QStringLiteral("+local"))) {
      throw FormatError("Local DNS URLs cannot use the required network interface");
    }
  }
}

}  // namespace tovik
