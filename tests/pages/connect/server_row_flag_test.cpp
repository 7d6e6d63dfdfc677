// A server row draws its name's leading flag from the application's flag font, in a left-to-right
// and a right-to-left window, rather than from the colour emoji font the system would fall back to
// (which a window of flags would then keep loaded); the flag still shows in colour.

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>
#include <memory>

#include "core/preferences/preference_store.h"
#include "pages/connect/connect_page.h"
#include "pages/connect/home_server_list.h"
#include "pages/servers/rows/server_node_row.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/app_typography.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

class ServerRowFlagTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    prefs_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    coordinator_ = make();
  }
  void TearDown() override {
    page_.reset();
    for (int i = 0; i < 30; ++i) {
      settle();
      QThread::msleep(10);
    }
    coordinator_.reset();
    FakeNativeCoordinatorTest::TearDown();
  }

  ConnectPage& open(Qt::LayoutDirection direction) {
    ConnectPageServices s;
    s.database = &db();
    s.coordinator = coordinator_.get();
    s.preferences = prefs_.get();
    ServerDialogPort none;
    s.dialogs = none;
    page_ = std::make_unique<ConnectPage>(s);
    page_->setLayoutDirection(direction);
    page_->resize(900, 800);
    page_->show();
    EXPECT_TRUE(waitUntil([&] { return page_->servers().state().ready && page_->homeList().current(); }));
    settle();
    return *page_;
  }

  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  std::unique_ptr<ConnectPage> page_;
};

// The families the label's glyphs come from, one per run, laid out with the label's own font.
QStringList drawnFamilies(const QLabel& label) {
  QTextLayout layout(label.text(), label.font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList families;
  for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
  return families;
}

// Whether the picture has a strongly coloured pixel (a flag, not grey text or a grey card).
bool showsColour(const QImage& picture) {
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixelColor(x, y).hsvSaturation() > 150) return true;
    }
  }
  return false;
}

TEST_F(ServerRowFlagTest, ALeadingFlagIsDrawnFromTheApplicationsFlagFont) {
  registerFirstFrameFonts();
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  const std::vector<std::pair<std::int64_t, QString>> servers{
      {addServer("🇩🇪 Frankfurt"), QStringLiteral("🇩🇪")},
      {addServer("🇯🇵 Tokyo"), QStringLiteral("🇯🇵")},
  };
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
    ConnectPage& page = open(direction);
    for (const auto& [id, flag] : servers) {
      SCOPED_TRACE(flag.toStdString());
      ServerNodeRow* row = page.homeList().row(id);
      ASSERT_NE(row, nullptr);
      QLabel* icon = nullptr;
      for (QLabel* label : row->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().contains(flag)) icon = label;
      }
      ASSERT_NE(icon, nullptr);
      EXPECT_TRUE(icon->font().families().contains(AppFontFamily::flags))
          << icon->font().families().join(", ").toStdString();
      const QStringList families = drawnFamilies(*icon);
      EXPECT_TRUE(families.contains(AppFontFamily::flags)) << families.join(", ").toStdString();
      for (const QString& family : families) {
        EXPECT_FALSE(family != AppFontFamily::flags && family.contains(QLatin1String("Emoji"), Qt::CaseInsensitive))
            << "drawn from " << family.toStdString();
      }
      EXPECT_TRUE(showsColour(icon->grab().toImage()));
    }
    page_.reset();
    settle();
  }
}

}  // namespace
}  // namespace tovik::test
