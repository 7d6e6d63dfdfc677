/*
 * Carries a start request between memory and disk: the writer serialises it, prepares the parent
 * folder and replaces the file atomically, while the reader loads and parses the file and leaves
 * the member checks to StartVpnRequest::fromJson.
 */
#include "core/bridge/native/start_vpn_request_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/errors/errors.h"
#include "core/tools/atomic_file.h"
#include "core/tools/private_files.h"

namespace tovik {

QCoro::Task<void> StartVpnRequestWriter::writeToStartFile(const StartVpnRequest& request) const {
  const QString target = startPath_;
  const std::string text = writeJsonIndented(request.toJson());
  const QString parent = QFileInfo(target).absolutePath();
  if (!makePrivateFolder(parent)) {
    throw FileSystemError("Cannot create directory", parent.toStdString());
  }
  // The start file carries the whole configuration with the servers' credentials.
  co_await writeBytesAtomically(target, QByteArray::fromStdString(text));
}

QCoro::Task<StartVpnRequest> StartVpnRequestReader::readFromStartFile() const {
  QFile file(startPath_);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileSystemError("Cannot open file", startPath_.toStdString(), file.errorString().toStdString());
  }
  const QByteArray bytes = file.readAll();
  // readAll returns whatever bytes it got and does not signal an error in its result, so without
  // this check a read cut short would go to the parser as if it were the whole file.
  if (file.error() != QFileDevice::NoError) {
    throw FileSystemError("Cannot read file", startPath_.toStdString(), file.errorString().toStdString());
  }
  const Json json = parseJsonObject(bytes.toStdString(), "Start file must hold a JSON object");
  co_return StartVpnRequest::fromJson(json);
}

}  // namespace tovik
