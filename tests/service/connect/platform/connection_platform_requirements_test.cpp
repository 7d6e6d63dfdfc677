/*
 * Checks what must hold before a connection may start: a usable outbound interface, the runtime
 * files and rights of the platform, and DNS servers that fit a required interface. The platform is
 * a plain value in the dependencies, and interface lists, file paths and the capability reader are
 * replaced there too, so Windows, Linux and macOS rules run on one machine. Interface cases go
 * through two steps, resolving the user's choice and then checking the resolved name. Runtime
 * cases change real files in a temporary folder and compare the error text, while the DNS policy
 * is a plain function over JSON.
 */
#include "service/connect/platform/connection_platform_requirements.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/errors/errors.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::run;
using Failure = ConnectionPlatformRequirementFailure;

// Both callbacks answer from the same list, so the names used for checking match the options used
// for resolving.
ConnectionPlatformRequirements::Dependencies withInterfaces(ConnectionPlatform platform,
                                                            std::vector<OutboundInterfaceOption> options) {
  ConnectionPlatformRequirements::Dependencies d;
  d.platform = platform;
  // The coroutine reads its capture through the closure. That is sound because a QCoro task starts
  // at once and this body has no suspension point, so the list is copied while the closure is
  // still alive.
  d.interfaceOptions = [options]() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
    std::vector<OutboundInterfaceOption> copy = options;
    co_return copy;
  };
  d.interfaceNames = [options]() -> QCoro::Task<std::set<std::string>> {
    std::set<std::string> names;
    for (const auto& option : options) names.insert(option.name);
    co_return names;
  };
  return d;
}

// The resolved name, not the typed one, goes into the check, so a blank choice passes once it has
// been replaced. For example, " " with no current interface becomes "eth0", the first option, and
// is then accepted.
TEST(ConnectionPlatformRequirements, ResolvesAndChecksTheInterface) {
  const std::vector<OutboundInterfaceOption> options{{"eth0", {"10.0.0.2"}, false}, {"wlan0", {"10.0.0.3"}, true}};
  const std::vector<OutboundInterfaceOption> noneCurrent{{"eth0", {}, false}, {"wlan0", {}, false}};
  struct Case {
    const char* name;
    ConnectionPlatform platform;
    std::vector<OutboundInterfaceOption> options;
    std::string chosen;
    std::string resolved;
    // Without a value the check has to pass; otherwise it names the refusal expected.
    std::optional<Failure> failure;
  };
  // The NUL case gives its length of 6, because a plain literal would end at "eth0" and match a
  // real interface. With no options, the two spaces come back unchanged and are refused as a
  // missing choice.
  const Case cases[] = {
      {"empty choice takes the default-route interface", ConnectionPlatform::linux, options, "", "wlan0"},
      {"without a current one the first option", ConnectionPlatform::windows, noneCurrent, " ", "eth0"},
      {"a chosen name stays", ConnectionPlatform::windows, options, "eth0", "eth0"},
      {"spaces without options stay blank and are refused",
       ConnectionPlatform::linux,
       {},
       "  ",
       "  ",
       Failure::outboundInterfaceRequired},
      {"an adapter that has gone", ConnectionPlatform::windows, options, "Ethernet 3", "Ethernet 3",
       Failure::outboundInterfaceUnavailable},
      {"names compare exactly", ConnectionPlatform::linux, options, "ETH0", "ETH0",
       Failure::outboundInterfaceUnavailable},
      {"a NUL character", ConnectionPlatform::linux, options, std::string("eth0\0x", 6), std::string("eth0\0x", 6),
       Failure::outboundInterfaceRequired},
      {"other platforms check nothing", ConnectionPlatform::macos, {}, "", ""},
  };
  for (const Case& c : cases) {
    const ConnectionPlatformRequirements requirements(withInterfaces(c.platform, c.options));
    const std::string resolved = run(requirements.resolveOutboundInterface(c.chosen));
    EXPECT_EQ(resolved, c.resolved) << c.name;
    try {
      run(requirements.ensureOutboundInterface(resolved));
      // Reached only when nothing was thrown, so a case that expects a refusal fails here.
      EXPECT_FALSE(c.failure) << c.name;
    } catch (const ConnectionPlatformRequirementException& e) {
      // An unexpected refusal stops the test before the empty optional is dereferenced below.
      ASSERT_TRUE(c.failure) << c.name;
      EXPECT_EQ(e.failure(), *c.failure) << c.name;
      EXPECT_EQ(e.reason(),
                *c.failure == Failure::outboundInterfaceRequired ? "interfaceRequired" : "interfaceUnavailable");
    }
  }
}

// The Linux runtime check over files of the test's own: the core, the TUN device, the status
// of the process and the capability reader.
class LinuxRuntime : public ::testing::Test {
 protected:
  // A text file with an execute bit is enough to pass as the core. The status file is not written
  // here, so each test sets the user id it needs with status().
  void SetUp() override {
    writeFile(dir_.file("TovikCore"), "core", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    writeFile(dir_.file("tun"), "", QFileDevice::ReadOwner);
  }
  static void writeFile(const QString& path, const QByteArray& text, QFileDevice::Permissions permissions) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // Write permission is added whatever the caller asks for, because status() truncates and
    // rewrites the same file for each case.
    file.setPermissions(permissions | QFileDevice::WriteOwner);
  }
  // The lines around Uid make the reader pick the right one: Gid is all zeros even for an ordinary
  // user, and must not be taken for root.
  void status(const QByteArray& uidLine) {
    writeFile(dir_.file("status"), "Name:\ttovik\nUmask:\t0022\n" + uidLine + "\nGid:\t0\t0\t0\t0\n",
              QFileDevice::ReadOwner);
  }
  ConnectionPlatformRequirements requirements(bool capabilities) {
    ConnectionPlatformRequirements::Dependencies d;
    d.platform = ConnectionPlatform::linux;
    d.linuxProbe.corePath = dir_.file("TovikCore");
    d.linuxProbe.tunDevicePath = dir_.file("tun");
    d.linuxProbe.processStatusPath = dir_.file("status");
    // The reader notes the path it was asked about, which lets a test tell "not asked" from "asked
    // and refused".
    d.linuxProbe.hasNetworkCapabilities = [this, capabilities](const QString& path) {
      askedFor_ = path;
      return capabilities;
    };
    return ConnectionPlatformRequirements(std::move(d));
  }
  // No value means the runtime was accepted. Only StateError is turned into text; any other
  // exception leaves the helper and fails the test.
  std::optional<std::string> failure(bool capabilities) {
    try {
      run(requirements(capabilities).ensureRuntime());
      return std::nullopt;
    } catch (const StateError& e) {
      return e.message();
    }
  }

  test::TempDir dir_;
  // Stays empty until the capability reader is called, so it has to be cleared between cases.
  QString askedFor_;
};

TEST_F(LinuxRuntime, RootOrTheCoreFileCapabilities) {
  status("Uid:\t0\t0\t0\t0");
  EXPECT_EQ(failure(false), std::nullopt);  // root: the capabilities are not asked for
  EXPECT_TRUE(askedFor_.isEmpty());

  struct Case {
    const char* name;
    QByteArray uidLine;
    bool capabilities;
    std::optional<std::string> failure;
  };
  // The Uid line holds the real, effective, saved and file system ids. An effective id of 0 beside
  // a real id of 1000 does not count as root, nor does a line of zeros with a fifth field, so both
  // fall back to the capabilities.
  const Case cases[] = {
      {"user with the capabilities on the core", "Uid:\t1000\t1000\t1000\t1000", true, std::nullopt},
      {"user without them", "Uid:\t1000\t1000\t1000\t1000", false, "cap_net_admin / cap_net_raw are unavailable"},
      {"root only as effective id", "Uid:\t1000\t0\t0\t0", false, "cap_net_admin / cap_net_raw are unavailable"},
      {"a status line with trailing text", "Uid:\t0\t0\t0\t0\t0", false, "cap_net_admin / cap_net_raw are unavailable"},
  };
  for (const Case& c : cases) {
    status(c.uidLine);
    askedFor_.clear();
    EXPECT_EQ(failure(c.capabilities), c.failure) << c.name;
    EXPECT_EQ(askedFor_, dir_.file("TovikCore")) << c.name;
  }

  QFile::remove(dir_.file("status"));  // unreadable status: not root
  // A missing status file is no failure in itself: the capabilities on the core are enough to
  // pass.
  EXPECT_EQ(failure(true), std::nullopt);
}

TEST_F(LinuxRuntime, CoreAndTunMustBeThere) {
  // Root is set for the whole test, so missing rights cannot be the cause of a refusal below.
  status("Uid:\t0\t0\t0\t0");
  QFile(dir_.file("TovikCore")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(failure(true), "TovikCore / TUN is unavailable");  // no execute bit

  QFile(dir_.file("TovikCore")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOther);
  EXPECT_EQ(failure(true), std::nullopt);  // any execute bit will do

  QFile::remove(dir_.file("tun"));
  EXPECT_EQ(failure(true), "TovikCore / TUN is unavailable");

  // The TUN file is put back first, so that the folder in the core's place is the only thing
  // wrong.
  writeFile(dir_.file("tun"), "", QFileDevice::ReadOwner);
  QFile::remove(dir_.file("TovikCore"));
  // Folders normally carry execute bits too, so a check of the permissions alone would accept this
  // one.
  QDir().mkpath(dir_.file("TovikCore"));  // a folder is no executable
  EXPECT_EQ(failure(true), "TovikCore / TUN is unavailable");
}

TEST(WindowsRuntime, FourFilesBesideTheProgram) {
  test::TempDir dir;
  ConnectionPlatformRequirements::Dependencies d;
  d.platform = ConnectionPlatform::windows;
  d.windowsRuntimeFolder = dir.path();
  const ConnectionPlatformRequirements requirements(std::move(d));
  const std::vector<std::string> names{"libXray.dll", "TovikCore.exe", "wintun.dll", "TovikCoreLauncher.exe"};
  // Each round creates the other three files and removes one, so the message has to name exactly
  // that file. Empty files are enough, since the check looks for their presence.
  for (const std::string& missing : names) {
    for (const std::string& name : names) {
      const QString path = dir.file(QString::fromStdString(name));
      if (name == missing) {
        QFile::remove(path);
      } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      }
    }
    try {
      run(requirements.ensureRuntime());
      ADD_FAILURE() << missing;
    } catch (const StateError& e) {
      EXPECT_EQ(e.message(), "Windows runtime file is unavailable: " + missing);
    }
  }
  // The last round left only the launcher missing, so creating it completes the set of four.
  QFile(dir.file("TovikCoreLauncher.exe")).open(QIODevice::WriteOnly);
  EXPECT_NO_THROW(run(requirements.ensureRuntime()));
}

// A refusal needs both a scheme ending in "+local" and a required interface. The same tcp+local
// address passes when no interface is required, and a bare "localhost" passes because it has no
// such scheme.
TEST(LocalDnsNetworkPolicy, Table) {
  struct Case {
    const char* name;
    Json servers;
    bool required;
    bool refused;
  };
  const Case cases[] = {
      {"tcp+local text", Json::array({"tcp+local://1.1.1.1"}), true, true},
      {"any letter case in an object", Json::array({{{"address", "HTTPS+Local://dns.example/q"}}}), true, true},
      {"scheme without slashes", Json::array({"udp+local:8.8.8.8"}), true, true},
      {"not required", Json::array({"tcp+local://1.1.1.1"}), false, false},
      {"tcp", Json::array({"tcp://1.1.1.1"}), true, false},
      {"bare host name", Json::array({"localhost", "8.8.8.8"}), true, false},
      {"entries of other kinds", Json::array({1, Json::object(), {{"address", 5}}}), true, false},
      {"servers not a list", Json::object({{"a", "tcp+local://x"}}), true, false},
  };
  for (const Case& c : cases) {
    const Json configuration = {{"dns", {{"servers", c.servers}}}};
    if (c.refused) {
      try {
        validateLocalDnsNetworkPolicy(configuration, c.required);
        // Reached only if the policy accepted a configuration it had to refuse.
        ADD_FAILURE() << c.name;
      } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), "Local DNS URLs cannot use the required network interface") << c.name;
      }
    } else {
      EXPECT_NO_THROW(validateLocalDnsNetworkPolicy(configuration, c.required)) << c.name;
    }
  }
  // A `dns` that is no object and a root that is no object pass without a JSON type error, even
  // with the interface required.
  EXPECT_NO_THROW(validateLocalDnsNetworkPolicy(Json{{"dns", "x"}}, true));
  EXPECT_NO_THROW(validateLocalDnsNetworkPolicy(Json::array(), true));
}

}  // namespace
}  // namespace tovik
