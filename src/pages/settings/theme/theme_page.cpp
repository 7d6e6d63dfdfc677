/*
 * Lets the user pick one of three themes and save the choice with a button in the app bar.
 * Choosing a row only passes the code to the controller; render then moves the mark, and saving is
 * a separate task. The widgets are built on the first render after the controller is hosted and
 * stay in place afterwards, until a language change replaces them. The list of marks links each
 * theme code to its row's indicator and is rebuilt with the rows.
 */
#include "pages/settings/theme/theme_page.h"

#include <QVBoxLayout>

#include "pages/settings/settings_rules.h"
#include "pages/settings/settings_widgets.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/style_roles.h"

namespace tovik {

ThemePage::ThemePage(AppEventBus& bus, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("theme-page"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto holder = std::make_unique<ThemeController>(bus, ui());
  // Another language: the page is made again in it.
  onLanguageChange(this, [this] {
    build();
    render();
  });
  // Set before host, so that a render during that call can build the page; the constructor does
  // not build it itself.
  hosted_ = true;
  host(std::move(holder));
}

// The page is made once; a choice shows itself in the rows' marks (a keyboard user on a row
// stays on it).
void ThemePage::render() {
  if (!hosted_) return;
  if (!built_) build();
  const ThemeCode shown = holder().state().themeCode;
  // Each mark is set on each pass, so the old choice is cleared in the same loop that marks the
  // new one.
  for (const auto& [code, mark] : marks_) mark->setSelected(code == shown);
}

void ThemePage::build() {
  built_ = true;
  const AppLocalizations& t = ui().texts();
  auto* column = static_cast<QVBoxLayout*>(layout());
  // takeAt hands over the layout item, which must be deleted here, while its widget is a separate
  // object. deleteLater leaves that widget alive until control returns to the event loop, in case
  // it is still handling an event.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // The marks are plain pointers into the old rows, so they must go before the new rows add
  // theirs.
  marks_.clear();
  auto* body = new QWidget;
  auto* outer = new QVBoxLayout(body);
  outer->setContentsMargins(settingsContentPadding(window() ? window()->width() : width()));
  QList<QWidget*> rows;
  const std::pair<ThemeCode, QString> choices[] = {{ThemeCode::system, t.prototypeSystem()},
                                                   {ThemeCode::light, t.themePageLight()},
                                                   {ThemeCode::dark, t.themePageDark()}};
  // Matched to the choices above by index, so both arrays need the same order and length.
  const ThemeChoiceButton::Icon icons[] = {ThemeChoiceButton::Icon::system, ThemeChoiceButton::Icon::light,
                                           ThemeChoiceButton::Icon::dark};
  for (int i = 0; i < 3; ++i) {
    const ThemeCode code = choices[i].first;
    auto* icon = new ThemeChoiceButton(QString(), icons[i], QString());
    // With no gap, padding or label, the 18-pixel icon sits one pixel in from each edge of the
    // 20-pixel square set next.
    icon->setMetrics(18, 0, 0);
    icon->setFixedSize(20, 20);
    // The icon is itself a button, so focus and mouse input are turned off to leave both to the
    // row around it.
    icon->setFocusPolicy(Qt::NoFocus);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    SettingRow* row =
        makeSettingsChoiceRow(choices[i].second, icon, false, [this, code] { holder().updateThemeCode(code); });
    row->setObjectName(QStringLiteral("theme-") + themeCodeText(code));
    // findChild gives null when the row has no indicator, and render uses the pointer unchecked,
    // so each choice row must contain one.
    marks_.emplace_back(code, row->findChild<SettingsChoiceIndicator*>());
    rows << row;
  }
  auto* section = new SettingSection(SettingSection::Options{}, rows, body);
  section->setMaximumWidth(720);
  outer->addWidget(section);
  outer->addStretch(1);
  // Save keeps its word at every width: a lone mark on a filled slab does not read as Save.
  IconProgressButton* save =
      newKitProgressButton(QStringLiteral("theme-save"), t.prototypeSave(), std::nullopt, kitTextIcon(KitGlyph::check));
  connect(save, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Save theme"), holder().save()); });
  // App bar and body share one wrapper, so the outer layout holds a single widget for the next
  // build to replace.
  auto* page = new QWidget;
  setKitRole(page, KitRole::page);
  page->setAttribute(Qt::WA_StyledBackground, true);
  auto* pageColumn = new QVBoxLayout(page);
  pageColumn->setContentsMargins(0, 0, 0, 0);
  pageColumn->setSpacing(0);
  pageColumn->addWidget(new PageAppBar(t.themePageTitle(), {save}));
  pageColumn->addWidget(body, 1);
  column->addWidget(page);
}

}  // namespace tovik
