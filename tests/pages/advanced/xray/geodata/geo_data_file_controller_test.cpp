// One routing-data file's holder over the real store: the validated index it follows, the search
// over its categories, the rule references it copies, and the file going away while it is open.

#include <gtest/gtest.h>

#include "geodata_pages_fixture.h"
#include "pages/advanced/xray/geodata/geo_data_file_controller.h"

namespace tovik::test {
namespace {

// Opens one routing-data row by id in a GeoDataFileController and checks what the controller
// publishes as the store changes under it. A test first puts a source into the store, then open()
// builds the holder and waits for loading to end, and the checks read state(), codes() and
// visibleCodes(). Copies go to a callback that records the text or refuses it, so no system
// clipboard takes part. The holder works on the fixture's store, which is why it is closed and
// destroyed before the base class tears down.
class GeoDataFileControllerTest : public GeoDataPagesFixture {
 protected:
  void SetUp() override {
    GeoDataPagesFixture::SetUp();
    // A skip in the base SetUp returns from that function alone, so without this check ensure()
    // would run on a fixture that stopped half way.
    if (IsSkipped()) return;
    ensure();
  }
  void TearDown() override {
    // Null when the test was skipped or never called open(). Tests that close the holder
    // themselves get a second close() here, so closing twice has to stay harmless.
    if (holder) run(holder->close());
    holder.reset();
    GeoDataPagesFixture::TearDown();
  }

  // Replaces any earlier holder. The end of loading covers success and failure alike, and the
  // ASSERT leaves just this helper, so callers check state().file before using it.
  void open(std::int64_t id) {
    holder = std::make_unique<GeoDataFileController>(*service_, id, ui, [this](const QString& text) {
      if (clipboardRefuses) throw StateError("Clipboard is unavailable");
      clipboard = text;
    });
    holder->initialize();
    ASSERT_TRUE(waitUntil([&] { return !holder->state().loading; }));
  }

  // Adds a domain source served by the test server and returns its row id. The store keeps the
  // name without its extension, so "Mine.dat" is found as the row "Mine". The result is 0 when no
  // row matches, which is not the id of a custom row, as those are positive.
  std::int64_t addCustom(const QString& file, const std::map<std::string, int>& lists) {
    run(service_->add(
        GeoDataInput{file.toStdString(), GeoDataType::domain, serve(file, geoListBytes(lists)).toStdString()}));
    for (const GeoDataData& r : rows()) {
      if (r.name + ".dat" == file) return r.id;
    }
    return 0;
  }

  QStringList visible() const {
    QStringList out;
    // visibleCodes() holds positions into codes(), not texts. Looking them up in the given order
    // lets the tests see the order as well as the selection.
    for (int at : holder->visibleCodes()) out << holder->codes()[static_cast<std::size_t>(at)];
    return out;
  }

  RecordingPageUi ui;
  std::unique_ptr<GeoDataFileController> holder;
  QString clipboard;
  bool clipboardRefuses = false;
};

TEST_F(GeoDataFileControllerTest, SearchKeepsIndexOrderIgnoringCaseAndBlanks) {
  open(addCustom(QStringLiteral("Mine.dat"), {{"cn", 3}, {"geolocation-cn", 2}, {"google", 1}, {"private", 4}}));
  ASSERT_TRUE(holder->state().file);
  EXPECT_EQ(holder->state().file->index.categoryCount, 4);
  const QStringList all = {"cn", "geolocation-cn", "google", "private"};
  EXPECT_EQ(visible(), all);
  const struct {
    QString query;
    QStringList shown;
  } cases[] = {
      {"cn", {"cn", "geolocation-cn"}},
      {"  Cn ", {"cn", "geolocation-cn"}},
      {"PRIV", {"private"}},
      {"o", {"geolocation-cn", "google"}},
      {"nothing", {}},
      {"   ", all},
      {"", all},
  };
  // All queries run on one holder, so each has to replace the one before: after "nothing" has
  // emptied the list, the blank query must bring back all four.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.toStdString());
    holder->searchChanged(c.query);
    // The state keeps the query exactly as typed, "  Cn " included; blanks and case are dropped
    // for the matching alone.
    EXPECT_EQ(holder->state().query, c.query);
    EXPECT_EQ(visible(), c.shown);
  }
}

TEST_F(GeoDataFileControllerTest, ReferencesOfDefaultAndCustomFiles) {
  const std::int64_t custom = addCustom(QStringLiteral("Mine.dat"), {{"ads", 1}});
  const struct {
    std::int64_t id;
    QString code;
    QString reference;
  } cases[] = {
      {-1, "cn", "geoip:cn"},  // no "ext:" and no ".dat"
      {-2, "cn", "geosite:cn"},
      {custom, "ads", "ext:Mine.dat:ads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference.toStdString());
    open(c.id);
    ASSERT_TRUE(holder->state().file);
    EXPECT_EQ(holder->codes().front(), c.code);
    const QString reference = holder->state().file->reference(c.code);
    EXPECT_EQ(reference, c.reference);
    holder->copy(reference, ui.texts().prototypeRuleReferenceCopied());
    EXPECT_EQ(clipboard, c.reference);
    EXPECT_EQ(holder->state().message, QStringLiteral("Rule reference copied"));
    // The next open() destroys this holder, so its close() is run to the end first.
    run(holder->close());
  }
}

TEST_F(GeoDataFileControllerTest, RefusedCopySaysSoAndChangesNothingElse) {
  open(-1);
  // Holding the shared pointer keeps the row's URL alive for both copies and lets the check after
  // the refusal compare identity: republishing an equal file would fail it.
  const std::shared_ptr<const PublishedGeoData> file = holder->state().file;
  clipboardRefuses = true;
  holder->copy(file->row.url, ui.texts().prototypeSourceUrlCopied());
  EXPECT_EQ(holder->state().message, QStringLiteral("Could not copy. Select the text and copy it manually."));
  EXPECT_EQ(holder->state().file, file);
  clipboardRefuses = false;
  // Taken after the refusal's message, so the successful copy has to raise the serial by exactly
  // one.
  const int serial = holder->state().messageSerial;
  holder->copy(file->row.url, ui.texts().prototypeSourceUrlCopied());
  EXPECT_EQ(holder->state().message, QStringLiteral("Source URL copied"));
  EXPECT_EQ(holder->state().messageSerial, serial + 1);
  EXPECT_EQ(clipboard, file->row.url);
}

TEST_F(GeoDataFileControllerTest, DeletingTheSourceLeavesTheFileUnavailable) {
  const std::int64_t id = addCustom(QStringLiteral("Mine.dat"), {{"CN", 1}});
  open(id);
  ASSERT_TRUE(holder->state().file);
  // A search is left active so that the deletion is met with a query still set; the visible list
  // must become empty all the same.
  holder->searchChanged(QStringLiteral("cn"));
  run(service_->deleteGeoDat(*row(id)));
  ASSERT_TRUE(waitUntil([&] { return !holder->state().file; }));
  // A deleted source counts as absent, not as an error: no file, no failure and no loading left
  // on.
  EXPECT_FALSE(holder->state().failed);
  EXPECT_FALSE(holder->state().loading);
  EXPECT_TRUE(holder->visibleCodes().empty());
}

TEST_F(GeoDataFileControllerTest, BrokenIndexIsAFailureUntilTheNextDelivery) {
  const std::int64_t id = addCustom(QStringLiteral("Mine.dat"), {{"CN", 1}});
  // Written after the add has published a good index and before open(), so the holder's first
  // delivery already meets a "codes" that is a number.
  writeFile(dat(QStringLiteral("Mine.json")), "{\"codes\": 5}");
  open(id);
  EXPECT_TRUE(holder->state().failed);
  EXPECT_TRUE(holder->state().failure);
  EXPECT_FALSE(holder->state().file);
  // An update publishes a good index again and the page recovers.
  run(service_->updateCustom(*row(id)));
  // The holder hears of the update through its own delivery, which may come after the update call
  // ends, hence the wait. The new file must also clear both the flag and the stored failure.
  ASSERT_TRUE(waitUntil([&] { return holder->state().file != nullptr; }));
  EXPECT_FALSE(holder->state().failed);
  EXPECT_FALSE(holder->state().failure);
}

TEST_F(GeoDataFileControllerTest, ClosedHolderIgnoresLateDeliveries) {
  const std::int64_t id = addCustom(QStringLiteral("Mine.dat"), {{"CN", 1}});
  open(id);
  int published = 0;
  // Connected after open(), so the states published while loading are not counted.
  QObject::connect(holder.get(), &PageCubitBase::stateChanged, [&] { ++published; });
  run(holder->close());
  run(service_->deleteGeoDat(*row(id)));
  // Gives a late delivery the chance to arrive; without it a count of zero would prove little.
  settle();
  holder->searchChanged(QStringLiteral("x"));
  EXPECT_EQ(published, 0);
  // The state stays as it was at close(), so the file is still there although its row is gone.
  EXPECT_TRUE(holder->state().file);
}

}  // namespace
}  // namespace tovik::test
