// The action bar of a form page in a narrow window, on real pages: its buttons take the
// page-action look (its text, and the page-action height in all) and share the width equally,
// whether the page opens narrow or is narrowed; widened again, they are as a wide page's.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/lookup_app_localizations.h"
#include "pages/settings/backup/backup_page.h"
#include "pages/settings/language/language_page.h"
#include "pages/settings/settings_services_fixture.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/kit_localizations.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/app_typography.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

// What a user sees of one action: the text's size and weight, and the button's height and width.
struct ActionLook {
  int pixelSize = 0;
  int weight = 0;
  int height = 0;
  int width = 0;
  friend bool operator==(const ActionLook&, const ActionLook&) = default;
};

std::ostream& operator<<(std::ostream& out, const ActionLook& look) {
  return out << look.pixelSize << " px/" << look.weight << ", " << look.width << " x " << look.height;
}

class CompactActionBarTest : public test::SettingsServicesTest {
 protected:
  void SetUp() override {
    SettingsServicesTest::SetUp();
    // The app's own fonts: what fits depends on them.
    registerAppFonts();
    AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  }

  struct Screen {
    const char* name;
    std::function<QWidget*()> make;
  };
  std::vector<Screen> screens() {
    return {
        {"language (plain buttons)", [this] { return new LanguagePage(*bus); }},
        // Its actions are progress buttons: their text is a label laid inside the button.
        {"backup (progress buttons)", [this] { return new BackupPage(*backup); }},
    };
  }

  void open(const Screen& screen, int width) {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen.make());
    window_->resize(width, 700);
    window_->show();
    ASSERT_TRUE(test::waitUntil([&] { return !actions().isEmpty(); }));
    test::settle();
  }

  void resize(int width) {
    window_->resize(width, 700);
    test::settle();
  }

  QList<QPushButton*> actions() const {
    QList<QPushButton*> shown;
    for (auto* bar : window_->findChildren<PageActionBar*>()) {
      for (auto* button : bar->findChildren<QPushButton*>()) {
        if (button->isVisible()) shown << button;
      }
    }
    return shown;
  }

  std::vector<ActionLook> looks() const {
    std::vector<ActionLook> out;
    for (const QPushButton* button : actions()) {
      const auto* progress = qobject_cast<const IconProgressButton*>(button);
      const QFont font = progress ? progress->labelWidget()->font() : button->font();
      out.push_back({font.pixelSize(), font.weight(), button->height(), button->width()});
    }
    return out;
  }

  void expectPageActions(const std::string& when) const {
    const std::vector<ActionLook> shown = looks();
    ASSERT_EQ(shown.size(), 2u) << when;
    const TextStyle text = AppTypography::pageAction();
    for (const ActionLook& look : shown) {
      EXPECT_EQ(look.pixelSize, int(text.size)) << when << ": " << look;
      EXPECT_EQ(look.weight, text.weight) << when << ": " << look;
      EXPECT_EQ(look.height, int(AppTheme::pageActionHeight(TargetPlatform::desktop))) << when << ": " << look;
    }
    EXPECT_LE(std::abs(shown[0].width - shown[1].width), 1) << when << ": " << shown[0] << " and " << shown[1];
  }

  std::unique_ptr<QWidget> window_;
};

TEST_F(CompactActionBarTest, NarrowActionsTakeThePageActionLookAndWideOnesKeepTheirs) {
  for (const Screen& screen : screens()) {
    SCOPED_TRACE(screen.name);
    // As a page laid out wide shows them.
    open(screen, 721);
    const std::vector<ActionLook> wide = looks();
    ASSERT_EQ(wide.size(), 2u);
    const TextStyle control = AppTypography::control();
    EXPECT_EQ(wide[0].pixelSize, int(control.size)) << wide[0];

    resize(720);
    expectPageActions("narrowed from wide");
    resize(721);
    EXPECT_EQ(looks(), wide) << "widened again";

    open(screen, 720);
    expectPageActions("narrow from the start");
    resize(360);
    expectPageActions("at 360 px");
    resize(721);
    EXPECT_EQ(looks(), wide) << "widened from narrow";
  }
}

// Persian labels are the longest: at the narrowest window each one still shows whole.
TEST_F(CompactActionBarTest, PersianLabelsFitTheNarrowestWindow) {
  KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("fa"), {}, {}}));
  QApplication::setLayoutDirection(Qt::RightToLeft);
  for (const Screen& screen : screens()) {
    SCOPED_TRACE(screen.name);
    open(screen, 360);
    expectPageActions("in Persian at 360 px");
    for (const QPushButton* button : actions()) {
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
    }
  }
  window_.reset();
  QApplication::setLayoutDirection(Qt::LeftToRight);
  KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}}));
}

}  // namespace
}  // namespace tovik
