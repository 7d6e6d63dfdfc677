#pragma once

// The routing-data pages over the real routing-data store: a real database file, small default
// data written as the application's assets, the built core library's counter, and downloads
// through the real downloader from the loopback HTTPS test server.

#include <QDir>
#include <QStringList>

#include "service/geodata/geodata_server_fixture.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {

class GeoDataPagesFixture : public GeoDataServerFixture {
 public:
  void SetUp() override {
    GeoDataServerFixture::SetUp();
    if (IsSkipped()) return;
    writeSmallAssets();
  }

  // The published custom sources' names.
  QStringList customNames() {
    QStringList names;
    for (const GeoDataData& r : rows()) {
      if (r.id > 0) names << r.name;
    }
    return names;
  }

  // The folder holds what it held before, and no stage is left beside it.
  void expectFolderAsBefore(const QStringList& before) {
    EXPECT_EQ(datNames(), before);
    EXPECT_TRUE(stages().isEmpty()) << stages().join(", ").toStdString();
  }
};

}  // namespace tovik::test
