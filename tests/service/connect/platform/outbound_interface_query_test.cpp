/*
 * Checks how network interfaces are listed, filtered and matched with the system's default route.
 * Most tests replace the interface list, the current interface or the program runner with fixed
 * answers. The route lookups for Linux and Windows are also called directly, one over route table
 * text and the other over the outcome of a PowerShell query. A lookup that finds nothing gives no
 * value and leaves every option unmarked, whereas a failed interface listing is passed on as an
 * error. The last test uses the real machine and skips its final comparison when there is no
 * suitable route.
 */
#include "service/advanced/tunnel/outbound_interface_query.h"

#include <gtest/gtest.h>

#include <QFile>
#include <stdexcept>

#include "core/errors/errors.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::run;

// The value is a by-value parameter, so the coroutine keeps its own copy.
QCoro::Task<std::optional<std::string>> fixed(std::optional<std::string> value) { co_return value; }

// Because `currentInterface` is supplied, the marking depends on the given value and not on the
// machine's routes.
OutboundInterfaceQuery queryOver(std::vector<SystemNetworkInterface> interfaces, std::optional<std::string> current) {
  OutboundInterfaceQuery::Dependencies d;
  d.platform = ConnectionPlatform::linux;
  d.listInterfaces = [interfaces] { return interfaces; };
  d.currentInterface = [current] { return fixed(current); };
  return OutboundInterfaceQuery(std::move(d));
}

// Two lists are built from the same interfaces. The general list drops loopback, link-local only,
// multicast and address-less entries; the one for Xray also leaves out VelmoraTun, tun7 and tun8.
// Both keep the system's order.
TEST(OutboundInterfaceQuery, FiltersAndMarksTheDefaultRoute) {
  const std::vector<SystemNetworkInterface> system{
      {"lo", {"127.0.0.1", "::1"}},
      {"eth0", {"192.168.1.20", "fe80::1", "2001:db8::5"}},
      {"linklocal", {"169.254.3.4", "fe80::2"}},
      {"VelmoraTun", {"10.9.0.1"}},
      {"tun7", {"198.18.0.1"}},
      {"tun8", {"10.0.0.2", "fc00::1"}},
      {"multicast", {"224.0.0.1"}},
      {"wlan0", {"10.1.1.7"}},
      {"down", {}},
  };
  // The current interface is the last one listed, so marking the first option by default would
  // fail here.
  const OutboundInterfaceQuery query = queryOver(system, "wlan0");
  const auto listed = run(query.queryInterfaceList());
  std::vector<std::string> names;
  for (const auto& i : listed) names.push_back(i.name);
  EXPECT_EQ(names, (std::vector<std::string>{"eth0", "VelmoraTun", "tun7", "tun8", "wlan0"}));
  // Link-local addresses are left out of the kept interfaces' lists.
  EXPECT_EQ(listed[0].addresses, (std::vector<std::string>{"192.168.1.20", "2001:db8::5"}));

  EXPECT_EQ(run(query.queryXrayOutboundInterfaces()),
            (std::vector<OutboundInterfaceOption>{{"eth0", {"192.168.1.20", "2001:db8::5"}, false},
                                                  {"wlan0", {"10.1.1.7"}, true}}));

  struct Case {
    const char* name;
    std::optional<std::string> current;
  };
  // "eth0 " differs from "eth0" by one trailing space and must mark nothing, because names are
  // compared exactly.
  const Case noneCurrent[] = {{"no route", std::nullopt}, {"empty answer", ""}, {"another name", "eth0 "}};
  for (const Case& c : noneCurrent) {
    for (const auto& option : run(queryOver(system, c.current).queryXrayOutboundInterfaces())) {
      EXPECT_FALSE(option.isCurrent) << c.name << " " << option.name;
    }
  }
}

// The error must not turn into an empty list, which would look like a machine without usable
// interfaces.
TEST(OutboundInterfaceQuery, ListingFailureReachesTheCaller) {
  OutboundInterfaceQuery::Dependencies d;
  d.listInterfaces = []() -> std::vector<SystemNetworkInterface> { throw SocketError("no netlink"); };
  d.currentInterface = [] { return fixed(std::nullopt); };
  const OutboundInterfaceQuery query(std::move(d));
  EXPECT_THROW(run(query.queryXrayOutboundInterfaces()), SocketError);
}

TEST(DefaultRoute, KernelRouteTable) {
  const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char* name;
    std::string rows;
    std::optional<std::string> expected;
  };
  // A default route has destination and mask both zero and is up, which is the lowest flag bit.
  // The route that is down has metric 0 and would beat 100 if flags were ignored. The host route
  // has destination zero too, and only its mask FFFFFFFF rules it out.
  const Case cases[] = {
      {"one default route", "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "eth0"},
      {"the lower metric of two wins",
       "eth0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "wlan0"},
      {"a route that is down does not count",
       "eth0\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
       "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "wlan0"},
      {"only network routes", "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", std::nullopt},
      {"a host route to 0.0.0.0 is no default", "eth0\t00000000\t00000000\t0005\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n",
       std::nullopt},
      {"garbage rows are skipped", "eth0\tzz\t0\t0003\t0\t0\t1\t00000000\t0\t0\t0\nshort\n", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defaultRouteInterfaceFromRouteTable(header + c.rows), c.expected) << c.name;
  }
  // Text without a route row, an empty table and a missing file all give no value instead of an
  // exception.
  EXPECT_EQ(defaultRouteInterfaceFromRouteTable("not a table"), std::nullopt);
  EXPECT_EQ(defaultRouteInterfaceFromRouteTable(""), std::nullopt);

  test::TempDir dir;
  EXPECT_EQ(linuxDefaultRouteInterface(dir.file("missing")), std::nullopt);
}

TEST(DefaultRoute, WindowsRouteQueryThroughTheRunner) {
  struct Case {
    const char* name;
    std::function<ProgramOutcome()> outcome;
    std::optional<std::string> expected;
  };
  // Builds the outcome of a program that started and ended in time, leaving only exit code and
  // output to vary.
  const auto ended = [](int code, QByteArray out) {
    return [code, out] { return ProgramOutcome{true, false, code, out}; };
  };
  // Empty output with exit code 0 is an answer, the empty string, and not a failure; as shown
  // above, an empty name marks no option. A non-zero exit code discards the output, so the error
  // text is not taken for an interface name.
  const Case cases[] = {
      {"alias with a line break", ended(0, "Ethernet 2\r\n"), "Ethernet 2"},
      {"nothing printed", ended(0, ""), ""},
      {"failed query", ended(1, "Get-NetRoute: not found"), std::nullopt},
      {"not started", [] { return ProgramOutcome{}; }, std::nullopt},
      {"too slow",
       [] {
         return ProgramOutcome{true, true, -1, {}};
       },
       std::nullopt},
      {"run-time failure of the run", []() -> ProgramOutcome { throw std::runtime_error("spawn failed"); },
       std::nullopt},
  };
  for (const Case& c : cases) {
    QString program;
    QStringList arguments;
    std::chrono::milliseconds limit{};
    // The runner records its arguments through references to this round's locals, which is sound
    // because run() finishes the task before the round ends.
    const ProgramRunner runner = [&](QString p, QStringList a,
                                     std::chrono::milliseconds l) -> QCoro::Task<ProgramOutcome> {
      program = p;
      arguments = a;
      limit = l;
      // An outcome that throws does so inside the coroutine, so the error reaches the lookup when
      // it awaits the task and has to become no value there.
      ProgramOutcome outcome = c.outcome();
      co_return outcome;
    };
    EXPECT_EQ(run(windowsDefaultRouteInterface(runner)), c.expected) << c.name;
    EXPECT_EQ(program, "powershell.exe");
    // The whole query is a single argument after -Command. It sorts by RouteMetric and takes the
    // first route, so the lowest metric wins as on Linux.
    EXPECT_EQ(arguments, (QStringList{"-NoProfile", "-NonInteractive", "-Command",
                                      "(Get-NetRoute -DestinationPrefix \"0.0.0.0/0\" | Sort-Object RouteMetric | "
                                      "Select-Object -First 1).InterfaceAlias"}));
    EXPECT_EQ(limit, std::chrono::seconds(5));
  }

  // The Windows platform uses the runner; the interfaces are compared by exact name.
  OutboundInterfaceQuery::Dependencies d;
  d.platform = ConnectionPlatform::windows;
  d.listInterfaces = [] { return std::vector<SystemNetworkInterface>{{"Ethernet 2", {"10.0.0.3"}}}; };
  d.runner = [](QString, QStringList, std::chrono::milliseconds) -> QCoro::Task<ProgramOutcome> {
    // The trailing line break has to be removed, or the exact comparison with "Ethernet 2" would
    // fail.
    ProgramOutcome outcome{true, false, 0, "Ethernet 2\n"};
    co_return outcome;
  };
  const OutboundInterfaceQuery windows(std::move(d));
  EXPECT_TRUE(run(windows.queryXrayOutboundInterfaces()).at(0).isCurrent);
}

// A shell would split the argument at the semicolon and expand $HOME. Getting the text back
// unchanged shows it was passed as one plain argument.
TEST(DefaultRoute, RunsAProgramWithoutAShell) {
  const ProgramOutcome echoed =
      run(runProgram(QStringLiteral("/bin/echo"), {QStringLiteral("a;b $HOME")}, std::chrono::seconds(5)));
  EXPECT_TRUE(echoed.started);
  EXPECT_EQ(echoed.exitCode, 0);
  EXPECT_EQ(echoed.standardOutput, "a;b $HOME\n");
  // A program that does not exist is reported through `started`, not by an exception.
  EXPECT_FALSE(run(runProgram(QStringLiteral("/nonexistent/program"), {}, std::chrono::seconds(5))).started);
}

// The real machine: when the kernel has a default route through an interface that is offered,
// exactly that option is marked current.
TEST(OutboundInterfaceQuery, RealMachineMarksTheDefaultRouteInterface) {
  // Neither the listing nor the current interface is replaced, so the query reads the real system.
  OutboundInterfaceQuery::Dependencies d;
  d.platform = ConnectionPlatform::linux;
  const OutboundInterfaceQuery query(std::move(d));
  const auto options = run(query.queryXrayOutboundInterfaces());
  for (const auto& option : options) {
    EXPECT_NE(option.name, "lo");
    EXPECT_FALSE(option.addresses.empty()) << option.name;
  }
  const auto route = linuxDefaultRouteInterface();
  if (!route) GTEST_SKIP() << "this machine has no IPv4 default route";
  const auto offered = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.name == *route; });
  // The route may run through an interface the query filters out, such as a tunnel. No option can
  // be marked then, so there is nothing to compare.
  if (offered == options.end()) GTEST_SKIP() << "the default route's interface " << *route << " has no usable address";
  // Checked in both directions: the route's interface must be marked and each other option must
  // not be.
  for (const auto& option : options) EXPECT_EQ(option.isCurrent, option.name == *route) << option.name;
}

}  // namespace
}  // namespace tovik
