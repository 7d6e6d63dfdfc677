/*
 * Lays out the backup settings page and keeps it in step with its controller. build() creates the
 * widgets with their fixed texts, and render() then writes the controller's state into them, so a
 * newly built page is incomplete until render() has run. Clicks travel the other way: each one
 * launches a controller task, whose effect shows up in the state that render() reads. The frame
 * made in the constructor (scroll area and action holder) stays for the page's life, while what
 * lies inside it is replaced by each build().
 */
#include "pages/settings/backup/backup_page.h"
#include "pages/shared/retire_widget.h"
#include "pages/theme/style_roles.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pages/settings/backup/existing_backup_dialog.h"
#include "pages/settings/settings_rules.h"
#include "pages/settings/settings_widgets.h"
#include "pages/shared/widgets/form_switch_row.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

constexpr int kBackupContentWidth = 720;

// Wrapping lets long paths, failure messages and translations grow downwards instead of widening
// the column.
QLabel* text(const QString& value, TextToken style, ColorRole role, QWidget* parent) {
  QLabel* label = settingsText(value, style, role, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// The order matters: the frame comes first because build() fills it, and the controller is handed
// over last, when the widgets that render() writes to exist.
BackupPage::BackupPage(BackupService& backup, BackupController::AskExisting askExisting, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("backup-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  if (!askExisting) {
    // The question may be asked after the page has been destroyed. The weak pointer then reads as
    // null and the answer is none, the same as a cancelled dialog.
    QPointer<BackupPage> self(this);
    askExisting = [self](BackupTarget target) -> QCoro::Task<std::optional<BackupExistingAction>> {
      std::optional<BackupExistingAction> none;
      if (!self) co_return none;
      std::optional<BackupExistingAction> answer = co_await showExistingBackupDialog(self, std::move(target));
      co_return answer;
    };
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const AppLocalizations& t = ui().texts();
  appBar_ = new PageAppBar(t.backupTitle());
  column->addWidget(appBar_);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  column->addWidget(scroll_, 1);
  actions_ = new QWidget(this);
  column->addWidget(actions_);

  auto holder = std::make_unique<BackupController>(backup, std::move(askExisting), ui());
  // Both calls are needed: build() leaves the location, last write and error labels empty and the
  // interval row without its select, and render() fills them from the unchanged state.
  onLanguageChange(this, [this] {
    build();
    render();
  });
  build();
  // Set before host() so that a render made during that call is not dropped by the check in
  // render().
  hosted_ = true;
  host(std::move(holder));
}

// Can run again at any time after construction. Every member pointer to a replaced widget is
// assigned anew here, so nothing may hold on to one of them across a call.
void BackupPage::build() {
  const AppLocalizations& t = ui().texts();
  delete appBar_;
  appBar_ = new PageAppBar(t.backupTitle(),
                           {new PageHelpButton(t.backupTitle(), {t.backupScope(), t.backupWindowsHint(),
                                                                 t.backupScheduleNotice(), t.backupSyncNotice()})});
  // Slot 0 keeps the new bar above the scroll area and the actions. The cast holds because the
  // constructor installs a QVBoxLayout on the page.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, appBar_);

  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(settingsContentPadding(window() ? window()->width() : width()));
  // The content column: at most 720 wide and centred; the action bar lies under it.
  auto* contentColumn = new QWidget(page);
  contentColumn->setObjectName(QStringLiteral("backup-content"));
  // The column's stretch of 1 lets it take the width first, up to this limit; the zero stretches
  // beside it share the rest. With 1000 available, the column gets 720 and 140 remains on each
  // side, while with 600 it fills the whole row.
  contentColumn->setMaximumWidth(kBackupContentWidth);
  auto* columnLayout = new QVBoxLayout(contentColumn);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  loading_ = new QWidget(contentColumn);
  auto* loadingRow = new QHBoxLayout(loading_);
  loadingRow->addStretch(1);
  loadingRow->addWidget(new ButtonProgressIndicator(24, loading_));
  loadingRow->addStretch(1);
  columnLayout->addWidget(loading_);
  // Everything but the loading indicator lives under this widget, so render() can swap the two
  // with one visibility flag.
  body_ = new QWidget(contentColumn);
  columnLayout->addWidget(body_);
  auto* centred = new QHBoxLayout;
  centred->addStretch(0);
  centred->addWidget(contentColumn, 1);
  centred->addStretch(0);
  outer->addLayout(centred);
  outer->addStretch(1);
  auto* content = new QVBoxLayout(body_);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(24);

  auto* locationSection = new SettingsSection(KitGlyph::folder, t.backupLocation(), body_);
  auto* locationBox = new QWidget;
  auto* locationColumn = new QVBoxLayout(locationBox);
  locationColumn->setContentsMargins(14, 12, 14, 12);
  locationColumn->setSpacing(12);
  location_ = text(QString(), TextToken::settingsRow, ColorRole::foreground, locationBox);
  location_->setObjectName(QStringLiteral("backup-location"));
  location_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  location_->setLayoutDirection(Qt::LeftToRight);
  // AlignAbsolute keeps the path on the left even where the layout direction would mirror a plain
  // AlignLeft.
  location_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  locationColumn->addWidget(location_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  choose_ = newKitProgressButton(QStringLiteral("backup-choose-folder"), t.backupChooseFolder(), ButtonVariant::outline,
                                 kitTextIcon(KitGlyph::folder));
  unbind_ = newKitProgressButton(QStringLiteral("backup-unbind"), t.backupUnbind(), ButtonVariant::outline,
                                 kitTextIcon(KitGlyph::close));
  change_ = newKitProgressButton(QStringLiteral("backup-change-location"), t.backupChangeLocation(),
                                 ButtonVariant::outline, kitTextIcon(KitGlyph::folder));
  connect(choose_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Choose backup folder"), holder().select()); });
  // Makes the same call as choose_. The two differ only in their text and in when render() shows
  // them: choose_ without a bound folder, change_ with one.
  connect(change_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Change backup folder"), holder().select()); });
  connect(unbind_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Unbind backup folder"), holder().unbind()); });
  buttons->addWidget(choose_);
  buttons->addWidget(unbind_);
  buttons->addWidget(change_);
  buttons->addStretch(1);
  locationColumn->addLayout(buttons);
  locationSection->addRow(locationBox, false);
  content->addWidget(locationSection);

  auto* automaticSection = new SettingsSection(KitGlyph::save, t.backupAutomatic(), body_);
  automatic_ = new FormSwitchRow(
      {QStringLiteral("backup-automatic-row"), QStringLiteral("backup-automatic")}, t.backupAutomatic(), std::nullopt,
      [this](bool on) { launch(QStringLiteral("Set automatic backup"), holder().setAutomatic(on)); });
  automaticBusy_ = new ButtonProgressIndicator(14, automatic_);
  automatic_->addBeforeSwitch(automaticBusy_);
  automaticSection->addRow(automatic_, false);
  intervalHolder_ = new QWidget;
  auto* intervalRow = new QHBoxLayout(intervalHolder_);
  intervalRow->setContentsMargins(14, 8, 14, 8);
  intervalRow->addWidget(text(t.backupInterval(), TextToken::settingsRow, ColorRole::foreground, intervalHolder_), 1);
  // The old select belongs to the page being replaced, so both the pointer and the remembered
  // value are dropped. If shownInterval_ were kept, render() would find nothing changed and leave
  // the new row without a select.
  interval_ = nullptr;
  shownInterval_.reset();
  automaticSection->addRow(intervalHolder_);
  content->addWidget(automaticSection);

  lastWrite_ = text(QString(), TextToken::rowValue, ColorRole::mutedForeground, body_);
  lastWrite_->setObjectName(QStringLiteral("backup-last-write"));
  content->addWidget(lastWrite_);
  error_ = makeFailureText(body_);
  error_->setObjectName(QStringLiteral("backup-error"));
  content->addWidget(error_);
  // Taking the old page out first matters, as setWidget() would otherwise delete it on the spot.
  // On the first build there is no page to take.
  retireWidget(scroll_->takeWidget());
  scroll_->setWidget(page);

  // The bottom action bar, under the content column.
  delete actions_->layout();
  // Deleting the layout makes room for a new one, since a widget holds only one, but its widgets
  // remain children of actions_ and have to be retired separately. Direct children are enough,
  // because deeper ones belong to them.
  for (QWidget* old : actions_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) retireWidget(old);
  auto* barHolder = new QVBoxLayout(actions_);
  barHolder->setContentsMargins(0, 0, 0, 0);
  restore_ = newKitProgressButton(QStringLiteral("backup-restore"), t.backupRestore(), ButtonVariant::outline,
                                  kitTextIcon(KitGlyph::document));
  backupNow_ =
      newKitProgressButton(QStringLiteral("backup-now"), t.backupNow(), std::nullopt, kitTextIcon(KitGlyph::save));
  connect(restore_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Restore backup"), holder().restore()); });
  connect(backupNow_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Back up now"), holder().backup()); });
  auto* bar = new PageActionBar({restore_, backupNow_});
  // contentColumn is new with each build, which is why the bar that follows it is made again as
  // well.
  bar->followColumn(contentColumn);
  barHolder->addWidget(bar);
}

// The padding depends on the window's width and not on the page's own, so it is worked out again
// here with the same rule as in build().
void BackupPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (scroll_->widget()) scroll_->widget()->layout()->setContentsMargins(settingsContentPadding(window()->width()));
}

void BackupPage::render() {
  if (!hosted_) return;
  const AppLocalizations& t = ui().texts();
  const BackupPageState& s = holder().state();
  const BackupState& b = s.backup;
  const bool busy = s.busy();
  const bool bound = s.bound();
  loading_->setVisible(s.loading);
  body_->setVisible(!s.loading);

  // Plain: the location is a path, shown in a label kept left to right.
  location_->setText(bound ? b.settings.target->label : t.backupNotConfigured());
  choose_->setVisible(!bound);
  unbind_->setVisible(bound);
  change_->setVisible(bound);
  // Creating and selecting share one progress display, since both end in a chosen location.
  const bool selecting = s.action == BackupPageAction::selecting || s.action == BackupPageAction::creating;
  // While a selection runs, busy is true too, so the button receives false and true: it can't be
  // pressed again but shows progress. Any other running action gives false and false.
  choose_->setState(!busy, selecting);
  change_->setState(!busy, selecting);
  unbind_->setState(!busy, s.action == BackupPageAction::unbinding);

  // Unlike the buttons, the switch does not follow busy. A running write leaves it usable; only
  // its own change or a restore holds it.
  automatic_->showValue(b.automatic, !b.changingAutomatic && s.action != BackupPageAction::restoring);
  automaticBusy_->setVisible(b.changingAutomatic);
  // The select is made again when what it shows changes (the kit's select keeps its value).
  const std::pair<BackupInterval, bool> interval{b.interval, busy};
  if (shownInterval_ != interval) {
    shownInterval_ = interval;
    retireWidget(interval_);
    // The select carries each enumerator's number, and the handler turns it back with
    // backupIntervalFromHours(). The enum's numbers therefore have to stay hour counts that this
    // function knows.
    std::vector<std::pair<QVariant, QString>> options = {
        {QVariant(static_cast<qint64>(BackupInterval::oneDay)), t.prototypeEveryDay()},
        {QVariant(static_cast<qint64>(BackupInterval::threeDays)), t.prototypeEveryThreeDays()},
        {QVariant(static_cast<qint64>(BackupInterval::oneWeek)), t.prototypeEveryWeek()}};
    // Stays empty while busy, so the select then has no way to start a change.
    std::function<void(QVariant)> onChanged;
    if (!busy) {
      onChanged = [this](QVariant value) {
        launch(QStringLiteral("Set backup interval"),
               holder().setInterval(backupIntervalFromHours(value.toLongLong())));
      };
    }
    interval_ = new SettingSelect(QVariant(static_cast<qint64>(b.interval)), options, onChanged, intervalHolder_);
    interval_->setObjectName(QStringLiteral("backup-interval"));
    interval_->setAccessibleName(t.backupInterval());
    // The row's label was added in build(), so appending puts the select after it each time.
    intervalHolder_->layout()->addWidget(interval_);
  }

  setKitText(lastWrite_, b.settings.lastSuccess ? t.backupLastSuccess(backupTimeText(*b.settings.lastSuccess))
                                                : t.backupNeverWritten());
  error_->setVisible(bool(b.error));
  setKitText(error_, b.error ? appFailureMessage(t, b.error, t.backupFailed()) : QString());

  // Both actions need a bound folder as well as an idle page.
  restore_->setState(!busy && bound, s.action == BackupPageAction::restoring);
  // Progress also shows for a write that the service started itself, where s.action is empty and
  // only b.operation tells of it.
  backupNow_->setState(!busy && bound,
                       s.action == BackupPageAction::writing || b.operation == BackupOperation::writing);
}

}  // namespace tovik
