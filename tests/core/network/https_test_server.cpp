/*
 * Runs a Python HTTPS server on the loopback address for tests and reads back the requests it
 * logged. The start call makes a throwaway certificate, launches the script and waits until it
 * announces two ports; url and takeLog depend on that having succeeded. The script and this class
 * share a log file with one JSON object per line, which takeLog reads onward from a remembered
 * offset.
 */
#include "https_test_server.h"

#include <QFile>
#include <QStandardPaths>

#include "core/tools/json.h"
#include "support/test_paths.h"

namespace tovik::test {

std::optional<QString> LoggedRequest::header(const QString& name) const {
  for (const auto& [key, value] : headers) {
    // The stored names are already lower case from takeLog, so lowering the wanted name is enough.
    // For a repeated header the first value is returned.
    if (key == name.toLower()) return value;
  }
  return std::nullopt;
}

// An empty result means the server is running; otherwise the text says why it could not be
// started.
std::optional<QString> HttpsTestServer::start() {
  const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (openssl.isEmpty() || python.isEmpty()) return QStringLiteral("openssl and python3 are needed");

  const QString cert = dir_.file("cert.pem");
  const QString key = dir_.file("key.pem");
  QProcess maker;
  // The key is left without a passphrase so that the script can load it unattended. The
  // subjectAltName carries the IP address, which clients check against the host in the URL.
  maker.start(openssl,
              {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
               "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  if (!maker.waitForFinished(30000) || maker.exitCode() != 0) {
    return QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(maker.readAllStandardError());
  }
  certificates_ = QSslCertificate::fromPath(cert);
  if (certificates_.isEmpty()) return QStringLiteral("the certificate cannot be read");

  // Creates the log empty before the server runs, so the file exists even if no request has come
  // in.
  QFile(dir_.file("log.jsonl")).open(QIODevice::WriteOnly);
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Shared with other test programs, so found from the source folder rather than this one's data.
  process_.start(python, {test::sourceDir() + QStringLiteral("/tests/core/network/data/https_test_server.py"), cert,
                          key, dir_.file("log.jsonl")});
  // Output may arrive in fragments, so this waits for a full line; the 30 seconds apply to each
  // wait, not to the total.
  while (!process_.canReadLine()) {
    if (!process_.waitForReadyRead(30000)) return QStringLiteral("the server did not start");
  }
  const QList<QByteArray> words = process_.readLine().trimmed().split(' ');
  if (words.size() != 3 || words[0] != "PORTS") return QStringLiteral("the server gave no ports");
  ports_ = {words[1].toInt(), words[2].toInt()};
  return std::nullopt;
}

HttpsTestServer::~HttpsTestServer() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    // Reaps the killed process, giving up after five seconds.
    process_.waitForFinished(5000);
  }
}

QString HttpsTestServer::url(const QString& path, int port) const {
  // Port 0 stands for the first announced port.
  return QStringLiteral("https://127.0.0.1:%1%2").arg(port == 0 ? ports_.first : port).arg(path);
}

std::vector<LoggedRequest> HttpsTestServer::takeLog() {
  QFile file(dir_.file("log.jsonl"));
  std::vector<LoggedRequest> requests;
  if (!file.open(QIODevice::ReadOnly) || !file.seek(logOffset_)) return requests;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    if (!line.endsWith('\n')) break;  // a line still being written waits for the next call
    // Moves past complete lines only, newline included, so a half-written line is read again from
    // its start.
    logOffset_ += line.size();
    const Json entry = parseJson(line.trimmed().toStdString());
    LoggedRequest request;
    request.port = entry["port"].get<int>();
    request.path = QString::fromStdString(entry["path"].get<std::string>());
    // Headers are logged as name and value pairs, which keeps their order and any repeats.
    for (const auto& header : entry["headers"]) {
      request.headers.emplace_back(QString::fromStdString(header[0].get<std::string>()).toLower(),
                                   QString::fromStdString(header[1].get<std::string>()));
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace tovik::test
