/*
 * Draws the language form and passes its input to the controller. build() makes the frame and the
 * buttons from the current texts, while render() makes the drop-down on first need and then brings
 * it in line with the controller's state. A pick goes to the controller and comes back through
 * render(). A change of language runs both again, so build() has to leave nothing behind that
 * points at the old widgets.
 */
#include "pages/settings/language/language_page.h"
#include "pages/shared/retire_widget.h"
#include "pages/theme/style_roles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "pages/settings/settings_rules.h"
#include "pages/settings/settings_widgets.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/shared/widgets/form_field.h"

namespace tovik {

namespace {

// The order here is the order in the drop-down, and a language has to be listed here to be
// offered.
constexpr LanguageCode kChoices[] = {LanguageCode::system, LanguageCode::en, LanguageCode::ru,
                                     LanguageCode::fa,     LanguageCode::zh, LanguageCode::zhHant};

}  // namespace

LanguagePage::LanguagePage(AppEventBus& bus, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("language-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto holder = std::make_unique<LanguageController>(bus, ui());
  // Saving changes the language while this page can still be open. The widgets are made anew, but
  // the choice and the saving flag survive because they live in the controller.
  onLanguageChange(this, [this] {
    build();
    render();
  });
  build();
  // Set ahead of host(), so that a render during hosting passes the guard; until then render()
  // returns at once.
  hosted_ = true;
  host(std::move(holder));
}

void LanguagePage::build() {
  const AppLocalizations& t = ui().texts();
  auto* column = static_cast<QVBoxLayout*>(layout());
  retireLayoutItems(column);
  // The old drop-down goes with the retired items. Clearing both members makes the next render()
  // create a new one and show the state in it, even if the state itself has not changed.
  select_ = nullptr;
  shown_.reset();
  appBar_ = new PageAppBar(t.prototypeLanguage());
  column->addWidget(appBar_);

  body_ = new QWidget(this);
  auto* outer = new QVBoxLayout(body_);
  outer->setContentsMargins(settingsContentPadding(window() ? window()->width() : width()));
  auto* section = new SettingsSection(KitGlyph::globe, t.settingsAppLanguage(), body_);
  section->setObjectName(QStringLiteral("language-section"));
  section->setMaximumWidth(720);
  selectHolder_ = new QWidget;
  auto* selectColumn = new QVBoxLayout(selectHolder_);
  selectColumn->setContentsMargins(0, 0, 0, 0);
  auto* field = labeledFormField(t.prototypeLanguage(), selectHolder_, QStringLiteral("language-field"));
  field->setContentsMargins(14, 12, 14, 14);
  section->addRow(field, false);
  outer->addWidget(section);
  outer->addStretch(1);
  column->addWidget(body_, 1);

  const FormActions actions =
      makeFormActions(QStringLiteral("language-cancel"), QStringLiteral("language-save"), t.prototypeSave());
  cancel_ = actions.cancel;
  save_ = actions.save;
  connect(cancel_, &QPushButton::clicked, this, [this] { ui().pop(); });
  connect(save_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Save language"), holder().save()); });
  auto* bar = new PageActionBar({cancel_, save_});
  bar->followColumn(section);
  column->addWidget(bar);
}

void LanguagePage::render() {
  if (!hosted_) return;
  const AppLocalizations& t = ui().texts();
  const LanguagePageState& s = holder().state();
  if (!select_) {
    // Made once (again after a change of language); a choice shows itself in it.
    std::vector<std::pair<QVariant, QString>> options;
    // Each option is keyed by the enum's integer value, which the callback below casts back to a
    // LanguageCode.
    for (const LanguageCode code : kChoices)
      options.emplace_back(QVariant(static_cast<int>(code)), languageNativeLabel(t, code));
    select_ = new SettingSelect(
        QVariant(static_cast<int>(s.languageCode)), options,
        [this](QVariant value) {
          if (holder().state().saving) return;
          holder().updateLanguageCode(static_cast<LanguageCode>(value.toInt()));
        },
        selectHolder_);
    select_->setAccessibleName(t.prototypeLanguage());
    select_->setObjectName(QStringLiteral("language-select"));
    selectHolder_->layout()->addWidget(select_);
  }
  // Compared with the last state shown, so a render without a change leaves the drop-down alone.
  if (shown_ != s) {
    shown_ = s;
    select_->showValue(QVariant(static_cast<int>(s.languageCode)), !s.saving);
    // Persian reads right to left wherever it is shown; the other names left to right.
    if (const auto direction = languageNameDirection(s.languageCode)) {
      select_->setLayoutDirection(*direction);
    } else {
      // Drops a direction set for an earlier choice, so that the control follows its parent again.
      select_->unsetLayoutDirection();
    }
  }
  // Cancel sits in the action bar outside body_, so it stays usable during a save.
  body_->setEnabled(!s.saving);
  save_->setState(!s.saving, s.saving);
}

}  // namespace tovik
