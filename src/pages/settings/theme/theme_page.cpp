#include "pages/settings/theme/theme_page.h"

#include <QVBoxLayout>

#include "pages/settings/settings_rules.h"
#include "pages/settings/settings_widgets.h"
#include "pages/shared/rows/settings_rows.h"

namespace tovik {

ThemePage::ThemePage(AppEventBus& bus, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("theme-page"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto holder = std::make_unique<ThemeController>(bus, ui());
  onLanguageChange(this, [this] { render(); });
  hosted_ = true;
  host(std::move(holder));
}

// The choice rows carry their state, so the page is drawn again for every change.
void ThemePage::render() {
  if (!hosted_) return;
  const AppLocalizations& t = ui().texts();
  const ThemeCode shown = holder().state().themeCode;
  auto* column = static_cast<QVBoxLayout*>(layout());
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  auto* body = new QWidget;
  auto* outer = new QVBoxLayout(body);
  outer->setContentsMargins(settingsContentPadding(window() ? window()->width() : width()));
  QList<QWidget*> rows;
  const std::pair<ThemeCode, QString> choices[] = {{ThemeCode::system, t.prototypeSystem()},
                                                   {ThemeCode::light, t.themePageLight()},
                                                   {ThemeCode::dark, t.themePageDark()}};
  const ThemeChoiceButton::Icon icons[] = {ThemeChoiceButton::Icon::system, ThemeChoiceButton::Icon::light,
                                           ThemeChoiceButton::Icon::dark};
  for (int i = 0; i < 3; ++i) {
    const ThemeCode code = choices[i].first;
    auto* icon = new ThemeChoiceButton(QString(), icons[i], QString());
    icon->setMetrics(18, 0, 0);
    icon->setFixedSize(20, 20);
    icon->setFocusPolicy(Qt::NoFocus);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    SettingRow* row =
        makeSettingsChoiceRow(choices[i].second, icon, code == shown, [this, code] { holder().updateThemeCode(code); });
    row->setObjectName(QStringLiteral("theme-") + themeCodeText(code));
    row->setAccessibleName(QStringLiteral("theme-") + themeCodeText(code));
    rows << row;
  }
  auto* section = new SettingSection(SettingSection::Options{}, rows, body);
  section->setMaximumWidth(720);
  outer->addWidget(section);
  outer->addStretch(1);
  auto* scaffold = new SettingsPageScaffold(
      t.themePageTitle(), body, [this] { launch(QStringLiteral("Save theme"), holder().save()); }, t.prototypeSave());
  scaffold->saveButton()->setAccessibleName(QStringLiteral("theme-save"));
  column->addWidget(scaffold);
}

}  // namespace tovik
