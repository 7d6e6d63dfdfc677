#pragma once

// Which interface carries the IPv4 default route with the lowest metric. Linux reads the
// kernel's route table; Windows asks PowerShell's route query, run with an argument vector
// (never through a command shell) by an injected runner.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

// The interface of the default route in the text of the kernel's IPv4 route table
// (/proc/net/route): the up route with destination and mask 0 and the lowest metric; the first
// listed wins a tie. None without one, or for a text of another shape.
std::optional<std::string> defaultRouteInterfaceFromRouteTable(std::string_view table);

// The kernel's table read from /proc/net/route; none when it cannot be read.
std::optional<std::string> linuxDefaultRouteInterface(
    const QString& routeTablePath = QStringLiteral("/proc/net/route"));

// What running a program gave: not started, timed out, or ended with an exit code and output.
struct ProgramOutcome {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;
  QByteArray standardOutput;
};

using ProgramRunner =
    std::function<QCoro::Task<ProgramOutcome>(QString program, QStringList arguments, std::chrono::milliseconds limit)>;

// Runs the program directly and waits at most `limit`, killing it after that.
QCoro::Task<ProgramOutcome> runProgram(QString program, QStringList arguments, std::chrono::milliseconds limit);

// The program and arguments of PowerShell's route query.
QString powershellProgram();
QStringList powershellRouteQueryArguments();

// Exit code 0: the output trimmed (possibly empty); anything else: none.
std::optional<std::string> interfaceAliasFromOutcome(const ProgramOutcome& outcome);

// The route query within 5 seconds; none when it cannot run, fails or takes too long.
QCoro::Task<std::optional<std::string>> windowsDefaultRouteInterface(ProgramRunner runner);

}  // namespace tovik
