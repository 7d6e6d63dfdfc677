// TovikCore, the stand-in core executable: started with the core's command line, it reads the
// configuration, writes its logs, serves the metrics document until it is ended (SIGTERM,
// SIGINT) and reports a start failure through the error file. It carries no traffic.

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "core_command_line.h"
#include "metrics_document.h"
#include "stand_in_config.h"

namespace {

using namespace tovik::corecli;

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An empty path, the default without -error-file, means that nothing is written; otherwise the
// text replaces the file's earlier content.
void writeErrorFile(const std::string& path, const std::string& text) {
  if (path.empty()) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// std::exit does not unwind main's locals; each call in main comes before the server thread is
// started, so no running thread is left behind.
[[noreturn]] void failStart(const CoreCommandLine& line, const std::string& text) {
  writeErrorFile(line.errorFile, text);
  std::cerr << "TovikCore: " << text << '\n';
  std::exit(1);
}

// A log that may be switched off: without a path, open succeeds but opens nothing, and line then
// does nothing, so callers need no check of their own.
class LogFile {
 public:
  bool open(const std::optional<std::string>& path) {
    if (!path) return true;
    out_.open(*path, std::ios::app);
    return out_.is_open();
  }
  void line(const std::string& text) {
    if (!out_.is_open()) return;
    std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", std::localtime(&now));
    out_ << stamp << ' ' << text << '\n';
    out_.flush();
  }

 private:
  std::ofstream out_;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read configuration file: " + path);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read configuration file: " + path);
  return text.str();
}

}  // namespace

// Exit status 2 means a bad command line, 1 a failed start or a timed end, and 0 help or an end by
// signal.
int main(int argc, char** argv) {
  CoreCommandLine line;
  try {
    line = parseCoreCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "TovikCore: " << e.what() << "\n\n" << usageText();
    return 2;
  }
  if (line.help) {
    std::cout << usageText();
    return 0;
  }

  // Signals are taken synchronously by the main thread; the server's threads never see them.
  sigset_t signals;
  // Blocked before the server thread exists, because a new thread inherits its creator's mask;
  // otherwise a signal could be delivered there and kill the process. SIGHUP ends the core like
  // the other two.
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  StandInConfig config;
  try {
    config = parseStandInConfig(readFile(line.configPath));
  } catch (const std::exception& e) {
    failStart(line, e.what());
  }
  if (config.refuseStart) failStart(line, *config.refuseStart);

  LogFile accessLog;
  LogFile errorLog;
  if (!accessLog.open(config.accessLog)) failStart(line, "cannot open access log: " + *config.accessLog);
  if (!errorLog.open(config.errorLog)) failStart(line, "cannot open error log: " + *config.errorLog);
  // A level other than these three, even one not known here, lets the start and stop lines be
  // written.
  const bool logInfo = config.logLevel != "none" && config.logLevel != "error" && config.logLevel != "warning";

  const std::int64_t startedAt = nowSeconds();
  httplib::Server server;
  server.set_read_timeout(3, 0);
  server.set_write_timeout(3, 0);
  server.set_payload_max_length(4096);
  // Only address reuse after a restart: a port that another program listens on must fail the
  // start, so the default port sharing is not used.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Runs on the server's threads and refers to main's locals, which stay unchanged from here on
  // and outlive the thread joined before main returns.
  server.Get("/debug/vars", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(metricsDocument(config.observedTags, nowSeconds(), startedAt), "application/json");
  });
  std::thread serverThread;
  if (config.metricsPort) {
    // Binding on this thread turns a taken port into a start failure. readListen sets host and
    // port together, so the host is present whenever the port is.
    if (!server.bind_to_port(*config.metricsHost, *config.metricsPort)) {
      failStart(line, "metrics listener " + *config.metricsHost + ":" + std::to_string(*config.metricsPort) +
                          " is unavailable");
    }
    serverThread = std::thread([&server] { server.listen_after_bind(); });
  }
  if (logInfo) errorLog.line("[Info] TovikCore stand-in started (no traffic is carried)");
  accessLog.line("stand-in core: no connections are carried");

  int exitCode = 0;
  const auto deadline =
      config.exitAfterMs
          ? std::optional(std::chrono::steady_clock::now() + std::chrono::milliseconds(*config.exitAfterMs))
          : std::nullopt;
  while (true) {
    timespec wait{0, 100 * 1000 * 1000};
    // Waits at most 100 ms for a blocked signal. A timeout gives -1 and falls through to the
    // deadline check, so a timed end can come about 100 ms late.
    const int received = sigtimedwait(&signals, nullptr, &wait);
    if (received > 0) break;
    if (deadline && std::chrono::steady_clock::now() >= *deadline) {
      if (config.exitErrorText) writeErrorFile(line.errorFile, *config.exitErrorText);
      exitCode = 1;
      break;
    }
  }

  // Without a metrics listener no thread was started. A thread that did start must be joined, as
  // destroying a joinable std::thread terminates the process.
  if (serverThread.joinable()) {
    server.stop();
    serverThread.join();
  }
  if (logInfo) errorLog.line("[Info] TovikCore stand-in stopped");
  return exitCode;
}
