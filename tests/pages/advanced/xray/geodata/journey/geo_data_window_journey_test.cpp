// A user's road through the routing-data pages of the application's real window on a temporary
// profile: the default files installed at start-up are listed; the user opens one, searches its
// categories and copies a rule reference; back on the list, the add page refuses a bad file name
// and Cancel leaves without adding anything.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/db/geo_data_dao.h"
#include "pages/advanced/xray/geodata/geo_data_category_list.h"
#include "pages/routes/app_page_destination.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

class GeoDataWindowJourney : public AppWindowFixture {
 protected:
  template <typename Widget>
  Widget* byKey(const QString& key) {
    for (Widget* widget : window().findChildren<Widget*>()) {
      if (widget->objectName() == key && widget->isVisible()) return widget;
    }
    return nullptr;
  }
};

TEST_F(GeoDataWindowJourney, OpenAFileCopyAReferenceAndRefuseABadSource) {
  go(QStringLiteral("/advanced/") + pageDestinationSegment(AppPageDestination::routingData));
  QWidget* defaultRow = waitForNamed(QStringLiteral("Default routing data"));
  ASSERT_NE(defaultRow, nullptr);
  ASSERT_NE(waitForNamed<QPushButton>(QStringLiteral("Update all")), nullptr);
  const QString fileName = defaultRow->accessibleDescription();  // "geoip.dat" or "geosite.dat"
  ASSERT_TRUE(fileName == "geoip.dat" || fileName == "geosite.dat") << fileName.toStdString();

  // The file's page: its categories, searched, and one rule reference copied.
  click(defaultRow);
  auto* search = waitForNamed<QLineEdit>(QStringLiteral("Search categories"));
  ASSERT_NE(search, nullptr);
  type(search, QStringLiteral("CN"));
  auto* categories = byKey<GeoDataCategoryList>(QStringLiteral("geodata-categories"));
  ASSERT_NE(categories, nullptr);
  ASSERT_TRUE(waitUntil([&] { return categories->rowCount() > 0 && !categories->liveRows().empty(); }));
  GeoDataCategoryRow* first = categories->liveRows().front();
  EXPECT_TRUE(first->codeLabel()->text().contains(QStringLiteral("cn")));
  const QString reference = first->referenceLabel()->text();
  EXPECT_EQ(reference, fileName.chopped(4) + QStringLiteral(":") + first->codeLabel()->text());
  click(first->copyButton());
  ASSERT_NE(waitForNamed<QLabel>(QStringLiteral("Rule reference copied")), nullptr);
  EXPECT_EQ(QApplication::clipboard()->text(), reference);

  // Back on the list, the add page refuses a name that is not a file name.
  click(waitForNamed<QAbstractButton>(QStringLiteral("Back")));
  click(waitForNamed<QPushButton>(QStringLiteral("Add data source")));
  auto* name = waitForNamed<QLineEdit>(QStringLiteral("Name (saved file name)"));
  auto* url = waitForNamed<QLineEdit>(QStringLiteral("HTTPS download address"));
  type(name, QStringLiteral("bad/name"));
  type(url, QStringLiteral("https://example.com/list.dat"));
  click(waitForNamed<QPushButton>(QStringLiteral("Add")));
  ASSERT_TRUE(waitUntil([&] {
    auto* error = byKey<QLabel>(QStringLiteral("geodata-source-error"));
    return error && error->text() == QStringLiteral("Enter a file name.");
  }));
  click(waitForNamed<QPushButton>(QStringLiteral("Cancel")));
  ASSERT_NE(waitForNamed<QPushButton>(QStringLiteral("Update all")), nullptr);
  EXPECT_TRUE(waitUntil([&] {
    for (QLabel* label : window().findChildren<QLabel*>()) {
      if (label->isVisible() && label->text() == QStringLiteral("No custom routing data yet.")) return true;
    }
    return false;
  }));
  for (const GeoDataData& row : runTask(GeoDataDao(services().database()).allSources())) EXPECT_LT(row.id, 0);
}

}  // namespace
}  // namespace tovik::test
