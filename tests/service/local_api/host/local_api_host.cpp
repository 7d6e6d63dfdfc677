// The local API server alone in a program of its own, for tests that start it under limits of
// their own (a low descriptor limit). Usage: local_api_host TOKEN. It prints "PORT <n>" once it
// listens on 127.0.0.1 and runs until its standard input ends.

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

#include "service/advanced/local_api/local_api_server.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  const std::string token = argv[1];

  tovik::LocalApiServer::Functions functions;
  functions.token = [token] { return token; };
  functions.ready = [] { return true; };
  functions.information = []() -> QCoro::Task<tovik::Json> { co_return tovik::Json::object({{"appVersion", "host"}}); };
  const auto echo = [](tovik::Json request) -> QCoro::Task<tovik::Json> { co_return request; };
  functions.validate = echo;
  functions.compile = echo;
  tovik::LocalApiServer server(std::move(functions));
  server.attach(tovik::LocalApiServer::bind(0));
  std::printf("PORT %d\n", *server.port());
  std::fflush(stdout);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
  });
  return app.exec();
}
