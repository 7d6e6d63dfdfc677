/*
 * Finds the name of the interface that carries the IPv4 default route, by one path for Linux and
 * another for Windows. The Linux path reads a bounded piece of a table file and hands its text to
 * a parser that touches no file itself, so it can be given any text. The Windows path passes a
 * fixed query to a runner, and the outcome becomes a name only after a normal exit with code 0.
 * Both paths report ordinary failures as an empty optional, and no state is shared between calls.
 */
#include "service/advanced/tunnel/default_route.h"

#include <QFile>
#include <QProcess>
#include <QCoroProcess>
#include <charconv>
#include <stdexcept>
#include <sstream>
#include <vector>

#include "core/async/carry_tag.h"

namespace tovik {
namespace {

// The process is held by reference, so it must outlive this task; runProgram keeps it in its own
// coroutine frame while it waits.
QCoro::Task<bool> finishedWithin(QProcess& process, std::chrono::milliseconds limit) {
  const bool finished = co_await qCoro(process).waitForFinished(limit);
  co_return finished;
}

constexpr unsigned kRouteUp = 0x1;  // RTF_UP

// The whole text must be hexadecimal digits: "0003" gives 3, while "00g1", "0x1" and an empty text
// give none because parsing stops early or never begins.
std::optional<unsigned long> hexNumber(const std::string& text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<long> decimalNumber(const std::string& text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Columns are found through the header line, so their order may differ between tables. Rows that
// are too short or hold an unreadable number are skipped and do not fail the whole search.
std::optional<std::string> defaultRouteInterfaceFromRouteTable(std::string_view table) {
  std::istringstream lines{std::string(table)};
  std::string line;
  if (!std::getline(lines, line)) return std::nullopt;
  // The header names the columns; find the ones needed by name.
  std::vector<std::string> header;
  {
    std::istringstream words(line);
    for (std::string word; words >> word;) header.push_back(word);
  }
  const auto column = [&](std::string_view name) -> int {
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) return static_cast<int>(i);
    }
    return -1;
  };
  const int iface = column("Iface"), destination = column("Destination"), flags = column("Flags"),
            metric = column("Metric"), mask = column("Mask");
  // This check must come before the rows are read, because the indices are used as subscripts
  // below and -1 would reach outside the vector.
  if (iface < 0 || destination < 0 || flags < 0 || metric < 0 || mask < 0) return std::nullopt;

  std::optional<std::string> best;
  long bestMetric = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;) fields.push_back(word);
    // A row at least as long as the header makes every column index valid; extra fields are
    // ignored.
    if (fields.size() < header.size()) continue;
    const auto dest = hexNumber(fields[destination]);
    const auto netmask = hexNumber(fields[mask]);
    const auto routeFlags = hexNumber(fields[flags]);
    const auto routeMetric = decimalNumber(fields[metric]);
    if (!dest || !netmask || !routeFlags || !routeMetric) continue;
    if (*dest != 0 || *netmask != 0 || (*routeFlags & kRouteUp) == 0) continue;
    // An empty best, not the 0 in bestMetric, marks the first match. With metrics 600, 100 and 100
    // the second row is kept, as the third is not strictly lower.
    if (!best || *routeMetric < bestMetric) {
      best = fields[iface];
      bestMetric = *routeMetric;
    }
  }
  return best;
}

std::optional<std::string> linuxDefaultRouteInterface(const QString& routeTablePath) {
  QFile file(routeTablePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The table is small; a limit keeps an odd file from being read whole.
  const QByteArray text = file.read(1 << 20);
  return defaultRouteInterfaceFromRouteTable(text.toStdString());
}

QCoro::Task<ProgramOutcome> runProgram(QString program, QStringList arguments, std::chrono::milliseconds limit) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  // With the null device as input, a program that tries to read sees the end of the input at once
  // instead of waiting for someone to type.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  ProgramOutcome outcome;
  process.start(QIODevice::ReadOnly);
  // Starting only forks and executes; a program that cannot run is known at once.
  outcome.started = process.waitForStarted(static_cast<int>(limit.count()));
  if (!outcome.started) co_return outcome;
  // The caller goes on as the task it was.
  QCoro::Task<bool> waiting = finishedWithin(process, limit);
  const bool finished = co_await carryTag(std::move(waiting));
  if (!finished) {
    outcome.timedOut = true;
    // The short wait after the kill lets the process end before the QProcess is destroyed on
    // return. The exit code stays -1 and the output stays empty.
    process.kill();
    process.waitForFinished(1000);
    co_return outcome;
  }
  // A crash is reported as -1, so a caller that tests for exit code 0 also rejects it.
  outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  outcome.standardOutput = process.readAllStandardOutput();
  co_return outcome;
}

QString powershellProgram() { return QStringLiteral("powershell.exe"); }

QStringList powershellRouteQueryArguments() {
  // The whole pipeline is one argument. Leaving out the profile keeps a user's startup script from
  // adding text to the output, which is later taken as the name.
  return {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
          QStringLiteral("(Get-NetRoute -DestinationPrefix \"0.0.0.0/0\" | Sort-Object RouteMetric | "
                         "Select-Object -First 1).InterfaceAlias")};
}

std::optional<std::string> interfaceAliasFromOutcome(const ProgramOutcome& outcome) {
  if (!outcome.started || outcome.timedOut || outcome.exitCode != 0) return std::nullopt;
  // Trimming removes the line ending, so "Ethernet 2\r\n" becomes "Ethernet 2" with its inner
  // space kept.
  return QString::fromUtf8(outcome.standardOutput).trimmed().toStdString();
}

QCoro::Task<std::optional<std::string>> windowsDefaultRouteInterface(ProgramRunner runner) {
  // The default outcome has started set to false, which is what turns a caught exception into an
  // empty result below.
  ProgramOutcome outcome;
  try {
    outcome = co_await runner(powershellProgram(), powershellRouteQueryArguments(), std::chrono::seconds(5));
  } catch (const std::runtime_error&) {
    // A run-time failure of the query means no current interface; program faults still surface.
  }
  std::optional<std::string> alias = interfaceAliasFromOutcome(outcome);
  co_return alias;
}

}  // namespace tovik
