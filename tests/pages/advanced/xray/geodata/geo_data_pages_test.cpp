// What the routing-data pages draw and do with a user's presses, over the real store: the list's
// sections and row buttons, opening a file and the add page, the add page closing itself after a
// successful add, and the category list that only builds the rows in view.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "geodata_pages_fixture.h"
#include "pages/advanced/xray/geodata/geo_data_add_page.h"
#include "pages/advanced/xray/geodata/geo_data_category_list.h"
#include "pages/advanced/xray/geodata/geo_data_file_page.h"
#include "pages/advanced/xray/geodata/geo_data_message_bar.h"
#include "pages/advanced/xray/geodata/geo_data_page.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/widget_page_ui.h"

namespace tovik::test {
namespace {

class GeoDataPagesTest : public GeoDataPagesFixture {
 protected:
  void SetUp() override {
    GeoDataPagesFixture::SetUp();
    if (IsSkipped()) return;
    ensure();
    WidgetPageUi::Navigator navigator;
    navigator.push = [this](QWidget*, QString segment, RouteExtra extra) -> QCoro::Task<std::optional<QVariant>> {
      pushes.emplace_back(segment, extra);
      // Answers at once with whatever pushAnswer holds at that moment. Left unset, it acts as a
      // page that was left without a result, so a test sets it before the press.
      std::optional<QVariant> answer = pushAnswer;
      co_return answer;
    };
    navigator.pop = [this](QWidget*, std::optional<QVariant> result) { pops.push_back(result); };
    WidgetPageUi::setNavigator(navigator);
  }
  void TearDown() override {
    // The callbacks capture this fixture, so they must not stay installed after it. The page is
    // deleted next, and settle() lets its remaining events run while the store still exists.
    WidgetPageUi::setNavigator({});
    page.reset();
    settle();
    GeoDataPagesFixture::TearDown();
  }

  // Takes ownership of the page; the returned pointer is good until the next show() or TearDown.
  // The fixed 900 by 900 size also bounds how many category rows can be in view.
  template <typename Page>
  Page* show(Page* made) {
    page.reset(made);
    page->resize(900, 900);
    page->show();
    return made;
  }

  QStringList labelTexts() const {
    QStringList out;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      // Asks whether the label would be seen if the page were shown, so hidden notes and errors do
      // not count as drawn text.
      if (label->isVisibleTo(page.get())) out << kitText(label);
    }
    return out;
  }
  // Returns the first match that is not hidden. A null result means the widget is either absent or
  // hidden, which is what the checks for missing buttons rely on.
  template <typename T>
  T* named(const QString& name) const {
    for (T* widget : page->findChildren<T*>()) {
      if (widget->objectName() == name && widget->isVisibleTo(page.get())) return widget;
    }
    return nullptr;
  }

  std::unique_ptr<QWidget> page;
  std::vector<std::pair<QString, RouteExtra>> pushes;
  std::optional<QVariant> pushAnswer;
  std::vector<std::optional<QVariant>> pops;
};

TEST_F(GeoDataPagesTest, ListShowsItsSectionsAndOnlyCustomRowsCarryButtons) {
  auto* list = show(new GeoDataPage(*service_, nullptr));
  ASSERT_TRUE(waitUntil([&] { return !list->holder().state().loading; }));
  settle();
  EXPECT_TRUE(labelTexts().contains("No custom routing data yet."));
  int defaultRows = 0;
  for (QWidget* row : page->findChildren<QWidget*>()) {
    // Both names have to match, so a child widget that shares just one of them is not counted as a
    // row.
    if (row->accessibleName() == QStringLiteral("Default routing data") &&
        row->objectName().startsWith("geodata-file-")) {
      ++defaultRows;
    }
  }
  EXPECT_EQ(defaultRows, 2);
  // The double hyphen is the separator followed by the id -1 of a default file.
  EXPECT_EQ(named<QPushButton>("geodata-update--1"), nullptr);
  EXPECT_EQ(named<QToolButton>("geodata-delete--1"), nullptr);

  // A published row whose files are gone, and a source not downloaded yet.
  const std::int64_t lost = addRow(QStringLiteral("lost"));
  const std::int64_t pending = addRow(QStringLiteral("later"), false);
  // The two rows may reach the page in separate deliveries, so the wait asks for both lists at
  // once.
  ASSERT_TRUE(waitUntil(
      [&] { return list->holder().state().pending.size() == 1 && list->holder().state().custom().size() == 1; }));
  settle();
  const QStringList texts = labelTexts();
  EXPECT_FALSE(texts.contains("No custom routing data yet."));
  EXPECT_TRUE(texts.contains(QStringLiteral("\u2014")));  // the lost file's size
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith("lost.dat: "); }));
  EXPECT_TRUE(texts.contains("Not downloaded. Download this source before using configurations that require it."));
  EXPECT_NE(named<QPushButton>(QStringLiteral("geodata-update-%1").arg(lost)), nullptr);
  EXPECT_NE(named<QToolButton>(QStringLiteral("geodata-delete-%1").arg(lost)), nullptr);
  EXPECT_NE(named<QPushButton>(QStringLiteral("geodata-download-%1").arg(pending)), nullptr);
  // A source not downloaded yet has a push button for deletion, while a published row has a tool
  // button under the same kind of name, so the widget type matters in these lookups.
  EXPECT_NE(named<QPushButton>(QStringLiteral("geodata-delete-%1").arg(pending)), nullptr);
  QWidget* lostRow = named<QWidget>(QStringLiteral("geodata-file-%1").arg(lost));
  ASSERT_NE(lostRow, nullptr);
  EXPECT_EQ(lostRow->accessibleName(), QStringLiteral("Custom rule dataset %1").arg(lost));

  // Pressing a row opens its file page with the row's id.
  QTest::mouseClick(lostRow, Qt::LeftButton, {}, QPoint(10, 10));
  settle();
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].first, QStringLiteral("routing-data-file"));
  // Checked before the id is read, because an extra of another type gives a null pointer.
  ASSERT_NE(pushes[0].second.get<RoutingDataFileParams>(), nullptr);
  EXPECT_EQ(pushes[0].second.get<RoutingDataFileParams>()->id, lost);

  // The add page answers true after an add: the message bar says so.
  pushAnswer = QVariant(true);
  named<QPushButton>("geodata-add-source")->click();
  settle();
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_EQ(pushes[1].first, QStringLiteral("routing-data-add"));
  EXPECT_TRUE(list->messageBar()->isVisibleTo(page.get()));
  EXPECT_EQ(list->messageBar()->text(), QStringLiteral("Geodata added"));
  EXPECT_EQ(list->messageBar()->timer().interval(), 4000);
}

TEST_F(GeoDataPagesTest, AddPageClosesWithTrueOnlyAfterASuccessfulAdd) {
  auto* add = show(new GeoDataAddPage(*service_, nullptr));
  ASSERT_TRUE(waitUntil([&] { return !add->holder().state().loading; }));
  EXPECT_TRUE(add->holder().state().adding);
  EXPECT_EQ(add->nameField()->placeholderText(), QStringLiteral("geoip.dat"));

  // An http address: the message stays under the form and the page stays open.
  QTest::keyClicks(add->nameField(), QStringLiteral("mine"));
  QTest::keyClicks(add->urlField(), QStringLiteral("http://example.test/mine.dat"));
  named<QPushButton>("geodata-source-add")->click();
  ASSERT_TRUE(waitUntil([&] { return !add->holder().state().formBusy; }));
  settle();
  EXPECT_TRUE(add->formError()->isVisibleTo(page.get()));
  EXPECT_EQ(add->formError()->text(), QStringLiteral("URL is invalid"));
  EXPECT_TRUE(pops.empty());

  // Just the address is replaced. The name typed earlier stays, and the row is later expected as
  // "mine".
  add->urlField()->clear();
  QTest::keyClicks(add->urlField(), serve("mine.dat", geoListBytes({{"a", 1}, {"b", 2}})));
  named<QPushButton>("geodata-source-add")->click();
  // While the add runs nothing of the form can be changed and the page cannot be left.
  ASSERT_TRUE(add->holder().state().formBusy);
  EXPECT_FALSE(add->nameField()->isEnabled());
  EXPECT_FALSE(add->urlField()->isEnabled());
  EXPECT_FALSE(named<QPushButton>("geodata-source-cancel")->isEnabled());
  EXPECT_FALSE(named<QPushButton>("geodata-source-add")->isEnabled());
  // click() on a disabled button does nothing, so the single pop below has to come from the
  // finished add and not from Cancel.
  named<QPushButton>("geodata-source-cancel")->click();
  ASSERT_TRUE(waitUntil([&] { return !pops.empty(); }));
  ASSERT_EQ(pops.size(), 1u);
  ASSERT_TRUE(pops[0].has_value());
  EXPECT_EQ(pops[0]->toBool(), true);
  EXPECT_EQ(customNames(), QStringList{"mine"});
}

TEST_F(GeoDataPagesTest, CategoryListBuildsOnlyTheRowsInView) {
  std::map<std::string, int> lists;
  // Padding to four digits, as in category-0007, makes text order equal number order. The name
  // made of z sorts after them all, which puts it at position 3000 of 3001.
  for (int i = 0; i < 3000; ++i) lists[QStringLiteral("category-%1").arg(i, 4, 10, QChar('0')).toStdString()] = 1;
  lists[std::string(256, 'z')] = 1;  // the longest name the counter accepts
  run(service_->add(GeoDataInput{"Big.dat", GeoDataType::domain, serve("big.dat", geoListBytes(lists)).toStdString()}));
  std::int64_t id = 0;
  for (const GeoDataData& r : rows()) {
    if (r.name == "Big") id = r.id;
  }
  std::vector<QString> copied;
  auto* file = show(new GeoDataFilePage(*service_, nullptr, RoutingDataFileParams{id},
                                        [&copied](const QString& text) { copied.push_back(text); }));
  ASSERT_TRUE(waitUntil([&] { return file->holder().state().file != nullptr; }));
  settle();
  GeoDataCategoryList* list = file->categories();
  EXPECT_EQ(list->rowCount(), 3001);
  EXPECT_GE(list->rowHeight(), 66);
  // The full rows that fit, plus two for rows cut at the top and bottom edges: a viewport 660 high
  // with rows of 66 allows at most 12 live rows, whatever the list's length.
  EXPECT_LE(static_cast<int>(list->liveRows().size()), list->viewport()->height() / list->rowHeight() + 2);
  EXPECT_TRUE(labelTexts().contains("Big.dat") || file->appBar()->titleLabel()->text() == "Big.dat");

  // Scrolled to the end, the live rows show the last entries; the long name is cut short.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  settle();
  GeoDataCategoryRow* last = nullptr;
  for (GeoDataCategoryRow* row : list->liveRows()) {
    // The row is found by its position in the list, so the check does not depend on the order in
    // which live rows are kept.
    if (list->positionOf(row) == 3000) last = row;
  }
  ASSERT_NE(last, nullptr);
  // Leaves room for 160 characters and the ellipsis; the full name has 256.
  EXPECT_LE(last->codeLabel()->text().size(), 161);
  last->copyButton()->click();
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0], QStringLiteral("ext:Big.dat:") + QString(256, u'z'));  // the whole reference is copied
  EXPECT_EQ(file->messageBar()->text(), QStringLiteral("Rule reference copied"));

  // The search filters the same list; nothing matching shows its note.
  QTest::keyClicks(file->searchField(), QStringLiteral("CATEGORY-29"));
  settle();
  // The matches are category-2900 to category-2999. Thanks to the padding, numbers such as 29 and
  // 290 are written 0029 and 0290 and do not match.
  EXPECT_EQ(list->rowCount(), 100);
  // The list was scrolled to its end before. A hundred rows are still far taller than the view, so
  // the first match shows up here just if the filter also returns to the top.
  EXPECT_EQ(list->liveRows().front()->codeLabel()->text(), QStringLiteral("category-2900"));
  file->searchField()->setText(QStringLiteral("nothing"));
  settle();
  EXPECT_TRUE(file->noMatches()->isVisibleTo(page.get()));
  EXPECT_FALSE(list->isVisibleTo(page.get()));
}

}  // namespace
}  // namespace tovik::test
