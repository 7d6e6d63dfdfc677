// The routing-data pages in every look: the list with a custom source, a source not downloaded
// yet and a failed download's line; one file's categories; the add form with a refused address.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "geodata_pages_fixture.h"
#include "pages/advanced/xray/geodata/geo_data_add_page.h"
#include "pages/advanced/xray/geodata/geo_data_file_page.h"
#include "pages/advanced/xray/geodata/geo_data_page.h"
#include "support/screenshots.h"

namespace tovik::test {
namespace {

// Fills the store once and takes a picture of each routing-data page in a telling state. SetUp
// adds one published source with twelve categories and one source that is not downloaded yet. For
// each page, shoot() builds it in the window it is given, brings it to the wanted state and lets
// the drawing settle. The test fails if shootScreen reports anything blank.
class GeoDataScreenshots : public GeoDataPagesFixture {
 protected:
  void SetUp() override {
    GeoDataPagesFixture::SetUp();
    if (IsSkipped()) return;
    ensure();
    std::map<std::string, int> lists;
    for (const char* code : {"ads", "cn", "geolocation-cn", "geolocation-!cn", "google", "netflix", "openai", "private",
                             "steam", "telegram", "twitter", "youtube"}) {
      // The length of the code serves as its entry count, so the rows show different numbers: 3
      // for "ads", 14 for "geolocation-cn".
      lists[code] = static_cast<int>(std::strlen(code));
    }
    run(service_->add(
        GeoDataInput{"Community.dat", GeoDataType::domain, serve("community.dat", geoListBytes(lists)).toStdString()}));
    for (const GeoDataData& r : rows()) {
      if (r.name == "Community") custom = r.id;
    }
    GeoDataCompanion later =
        GeoDataCompanion::insert(QStringLiteral("blocked"), QStringLiteral("ip"), server_.url("/status/404"),
                                 QDateTime::fromSecsSinceEpoch(1), 1, 1);
    // Set before the insert, so the row is listed as pending. Its address answers 404, which makes
    // the later update fail on purpose.
    later.installed = false;
    pending = run(dao().insertRow(later));
  }

  // The page type is given explicitly by the callers, since it cannot be deduced from a lambda
  // passed as std::function.
  template <typename Page>
  void shoot(const QString& name, const std::function<Page*()>& make, const std::function<void(Page&)>& ready) {
    const QStringList blank = shootScreen(name, [&](QWidget& window) {
      auto* layout = new QVBoxLayout(&window);
      layout->setContentsMargins(0, 0, 0, 0);
      // Built anew on each call; adding it to the layout makes the window its parent, so the
      // window deletes it.
      Page* page = make();
      layout->addWidget(page);
      window.show();
      // Runs after show(), so that typed keys and waits act on a shown page; settle() then lets
      // the last changes be drawn before the picture.
      ready(*page);
      settle();
    });
    EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
  }

  std::int64_t custom = 0;
  std::int64_t pending = 0;
};

TEST_F(GeoDataScreenshots, EveryPage) {
  shoot<GeoDataPage>(
      "routing_data", [&] { return new GeoDataPage(*service_, nullptr); },
      [&](GeoDataPage& page) {
        ASSERT_TRUE(
            waitUntil([&] { return !page.holder().state().loading && !page.holder().state().pending.empty(); }));
        // Waits until the failed download has ended, so its error line is already in the list. The
        // pending row must have been listed first, hence the wait above.
        run(page.holder().updateSource(*row(pending)));
      });
  shoot<GeoDataFilePage>(
      "routing_data_file", [&] { return new GeoDataFilePage(*service_, nullptr, RoutingDataFileParams{custom}); },
      [&](GeoDataFilePage& page) { ASSERT_TRUE(waitUntil([&] { return page.holder().state().file != nullptr; })); });
  shoot<GeoDataAddPage>(
      "routing_data_add", [&] { return new GeoDataAddPage(*service_, nullptr); },
      [&](GeoDataAddPage& page) {
        ASSERT_TRUE(waitUntil([&] { return !page.holder().state().loading; }));
        QTest::keyClicks(page.nameField(), QStringLiteral("my-list"));
        QTest::keyClicks(page.urlField(), QStringLiteral("http://example.com/my-list.dat"));
        // Calls the holder directly and waits for it to finish: the http address is refused, and
        // the message is under the form when the picture is taken.
        run(page.holder().add());
      });
}

}  // namespace
}  // namespace tovik::test
