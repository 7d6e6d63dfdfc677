#pragma once

// A temporary folder for one test, removed with everything in it when the test ends.
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tovik::test {

class TempDir {
 public:
  TempDir() { EXPECT_TRUE(dir_.isValid()); }
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  std::string stdPath() const { return dir_.path().toStdString(); }

 private:
  QTemporaryDir dir_;
};

}  // namespace tovik::test
