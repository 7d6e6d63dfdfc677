// A data file of very many tiny lists, counted by the built core library: refused as malformed
// data instead of an index that grows far beyond the file.

#include <gtest/gtest.h>

#include <QDir>

#include "core/errors/errors.h"
#include "geodata_fixture.h"

namespace tovik::test {
namespace {

// The core library counts at most this many lists in one file.
constexpr int kListBound = 100'000;

QByteArray tinyLists(int count) {
  std::map<std::string, int> lists;
  for (int i = 0; i < count; ++i) lists.emplace("c" + std::to_string(i), 1);
  return geoListBytes(lists);
}

class IndexBoundsTest : public GeoDataFixture {};

TEST_F(IndexBoundsTest, AFileOfTooManyListsIsRefusedAsMalformed) {
  const QString stage = QDir(temp_->path()).filePath(QStringLiteral("stage"));
  writeFile(QDir(stage).filePath(QStringLiteral("many.dat")), tinyLists(kListBound + 1));
  EXPECT_EQ(failureOf<FormatError>([&] { run(service_->index(stage, QStringLiteral("many"), GeoDataType::domain)); }),
            kGeoDataParsingFailed);
  EXPECT_FALSE(QFileInfo::exists(QDir(stage).filePath(QStringLiteral("many.json"))));
  EXPECT_EQ(QDir(stage).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("many.dat")});

  writeFile(QDir(stage).filePath(QStringLiteral("many.dat")), tinyLists(kListBound));
  const XrayGeoList index = run(service_->index(stage, QStringLiteral("many"), GeoDataType::domain));
  EXPECT_EQ(index.categoryCount, kListBound);
  EXPECT_EQ(index.ruleCount, kListBound);
}

}  // namespace
}  // namespace tovik::test
