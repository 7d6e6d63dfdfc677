/*
 * Builds a server group's header once, then redraws it in place from the group it is handed. The
 * constructor creates the widgets for both the normal and the compact layout; show() keeps the
 * group's identity and subscription, works out the collapsed, locked, busy and compact flags and
 * the inks, then fills and shows the widgets that apply. Clicks and keys read the kept group and
 * start controller tasks, and their effect appears here at the next show(). Pixmaps, icons and the
 * count text are remembered with what they were made from, so a repeated show() skips remaking
 * them.
 */
#include "pages/connect/home_group_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "pages/servers/rows/brand_inks.h"
#include "pages/servers/rows/ink_style.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/controls/accessible_control.h"
#include "pages/connect/home_group_rules.h"
#include "pages/servers/usage/compact_subscription_info.h"
#include "pages/servers/usage/subscription_usage_meter.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/end_flow_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/logo_image.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"
#include "service/servers/subscription/subscription_user_info.h"

namespace tovik {

namespace {

// Plain text is forced because a QLabel otherwise guesses the format, and a group name or
// announcement containing tags would be rendered as rich text.
QLabel* textLabel(TextToken style, ColorRole role) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  setTextRoles(label, style, role);
  return label;
}

// Stores the glyph as a property so that setControlInk can make the icon again in another colour.
// Buttons passed to setControlInk must therefore come from here: without the property, toInt()
// gives 0 and the glyph with that value would be drawn.
QToolButton* headerControl(const QString& objectName, KitGlyph glyph) {
  auto* button = new QToolButton;
  button->setObjectName(objectName);
  button->setAutoRaise(true);
  setKitRole(button, KitRole::smallAction);
  button->setFixedSize(kHeaderControlSize, kHeaderControlSize);
  button->setIconSize(QSize(16, 16));
  button->setIcon(kitThemeIcon(glyph, &AppPalette::mutedForeground));
  button->setProperty("glyph", static_cast<int>(glyph));
  return button;
}

// A control's icon in the provider's ink, or in the theme's muted colour (following a theme
// change) without a brand.
void setControlInk(QToolButton* button, const std::optional<QColor>& ink) {
  // No ink is stored as an invalid colour, which is also what an absent property reads as. A new
  // control without a brand thus compares equal and keeps its first icon. The null-icon test is
  // needed after show() has cleared the icon for the progress indicator: the colours may still
  // match, but the icon has to come back.
  const auto glyph = static_cast<KitGlyph>(button->property("glyph").toInt());
  const QColor shown = ink.value_or(QColor());
  if (button->property("ink").value<QColor>() == shown && !button->icon().isNull()) return;
  button->setProperty("ink", shown);
  button->setIcon(ink ? kitIcon(glyph, 16, *ink) : kitThemeIcon(glyph, &AppPalette::mutedForeground));
}

// An icon in the provider's ink when it has one, else in a role of the theme (following a
// theme change).
QIcon inkIcon(KitGlyph glyph, const std::optional<QColor>& ink, QColor AppPalette::*role) {
  return ink ? kitIcon(glyph, 15, *ink) : kitThemeIcon(glyph, role);
}

// A chip's icon in that ink, made again only when the ink changed (an icon without a brand
// follows a theme change itself).
void setHeaderChipIcon(QPushButton* chip, KitGlyph glyph, const std::optional<QColor>& ink, QColor AppPalette::*role) {
  // Chips are made without an icon, so the first call without a brand finds two equal invalid
  // colours and still draws, because the icon is null.
  const QColor shown = ink.value_or(QColor());
  if (chip->property("ink").value<QColor>() == shown && !chip->icon().isNull()) return;
  chip->setProperty("ink", shown);
  chip->setIcon(inkIcon(glyph, ink, role));
}

void setHeaderSpokenTexts(QWidget* widget, const QString& name, const QString& description) {
  // Each of these tells the accessibility layer even when the text is the same.
  if (widget->accessibleName() != name) widget->setAccessibleName(name);
  if (widget->accessibleDescription() != description) widget->setAccessibleDescription(description);
}

void setHeaderSpokenName(QWidget* widget, const QString& name) {
  if (widget->accessibleName() != name) widget->setAccessibleName(name);
}

void setHeaderObjectName(QObject* object, const QString& name) {
  if (object->objectName() != name) object->setObjectName(name);
}

}  // namespace

// Creates the widgets and connects their signals; texts, colours and the group-dependent
// visibility are left to show(). Until the first show() the kept group has no source from a
// caller, which is why the click handlers test it before acting.
HomeGroupHeader::HomeGroupHeader(ServersController& controller,
                                 std::shared_ptr<const ServerDetailActions> detailActions, QWidget* parent)
    : QWidget(parent), controller_(controller), detailActions_(std::move(detailActions)) {
  // The card's top border line is the list's; the header starts under it.
  auto* headerColumn = new QVBoxLayout(this);
  headerColumn->setContentsMargins(12, 9, 8, 8);
  headerColumn->setSpacing(2);
  // The layout has no parent until headerColumn takes it further down; the widgets added to it
  // become children of this header at that point. Its direction is the part arrange() switches.
  top_ = new QBoxLayout(QBoxLayout::LeftToRight);
  top_->setSpacing(4);
  headerLine_ = new QWidget;
  headerLine_->setCursor(Qt::PointingHandCursor);
  // A plain QWidget takes no keyboard focus by default. Without this policy the Space and Return
  // presses handled in eventFilter() would not reach the line.
  headerLine_->setFocusPolicy(Qt::StrongFocus);
  headerLine_->installEventFilter(this);
  // A button that shows or hides the group's rows.
  setAccessibleControl(headerLine_, AccessibleControl::button([this] { toggleCollapsed(); }).expanding([this] {
    return !controller_.groupCollapsed(group_);
  }));
  auto* line = new QHBoxLayout(headerLine_);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  chevron_ = new QLabel;
  chevron_->setFixedSize(14, 14);
  logo_ = new QLabel;
  logo_->setFixedSize(20, 20);
  name_ = textLabel(TextToken::serverTitle, ColorRole::foreground);
  // An explicit minimum overrides the label's own minimum size hint, so a long name can be
  // squeezed by the layout instead of forcing the whole header wider.
  name_->setMinimumWidth(40);
  line->addWidget(chevron_);
  line->addWidget(logo_);
  // The compact layout's one-line meta text sits under the name.
  compactMeta_ = textLabel(TextToken::compactSourceMetadata, ColorRole::mutedForeground);
  compactMeta_->setObjectName(QStringLiteral("group-compact-meta"));
  compactMeta_->setMinimumWidth(40);
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  names->addWidget(name_);
  names->addWidget(compactMeta_);
  line->addLayout(names, 1);
  top_->addWidget(headerLine_, 1);
  // The controls stand beside the name line, or under it on a narrow header.
  controls_ = new QWidget;
  auto* controlRow = new QHBoxLayout(controls_);
  controlRow->setContentsMargins(0, 0, 0, 0);
  controlRow->setSpacing(4);
  update_ = headerControl(QStringLiteral("source-update"), KitGlyph::refresh);
  // While a download runs for the source, a 14-pixel indicator stands in for the icon.
  updateProgress_ = new ButtonProgressIndicator(14, update_);
  // The indicator is a child of the button and outside any layout, so it is centred by hand. The
  // button's size is fixed, so the offset stays right without being worked out again on a resize.
  updateProgress_->move((kHeaderControlSize - 14) / 2, (kHeaderControlSize - 14) / 2);
  // Hovering and clicking over the indicator must reach the button beneath it.
  updateProgress_->setAttribute(Qt::WA_TransparentForMouseEvents);
  updateProgress_->hide();
  logs_ = headerControl(QStringLiteral("source-logs"), KitGlyph::document);
  more_ = headerControl(QStringLiteral("source-more"), KitGlyph::more);
  controlRow->addStretch(1);
  controlRow->addWidget(update_);
  controlRow->addWidget(logs_);
  controlRow->addWidget(more_);
  top_->addWidget(controls_);
  headerColumn->addLayout(top_);
  meta_ = textLabel(TextToken::metadata, ColorRole::mutedForeground);
  meta_->setObjectName(QStringLiteral("group-meta"));
  meta_->setWordWrap(true);
  headerColumn->addWidget(meta_);
  usage_ = new SubscriptionUsageMeter;
  headerColumn->addWidget(usage_);
  compactInfo_ = new CompactSubscriptionInfo;
  support_ = headerControl(QStringLiteral("compact-provider-support"), KitGlyph::help);
  website_ = headerControl(QStringLiteral("compact-provider-website"), KitGlyph::globe);
  // The compact layout's support and website controls sit at the end of the usage row. They open
  // the same addresses as the chips of the normal layout, and show() makes one set or the other
  // visible.
  compactInfo_->setTrailing({support_, website_});
  headerColumn->addSpacing(2);
  headerColumn->addWidget(compactInfo_);
  // The provider's actions as chips, 6 px apart, wrapping onto lines 4 px apart.
  chips_ = new QWidget;
  chips_->setObjectName(QStringLiteral("provider-chips"));
  chipRow_ = new EndFlowLayout(6, true, chips_);
  chipRow_->setRowGap(4);
  // The provider's actions as chips, made once: a redraw shows them in place, so a keyboard user
  // on a chip stays on it. Each acts on the subscription shown when it is pressed.
  const auto chip = [this](const QString& objectName, std::function<void(const SubscriptionData&)> action) {
    // The action is moved into the click handler, so it lives as long as the connection. The
    // subscription is looked up in group_ at the click, not captured here, since show() may have
    // replaced it since the chip was made.
    auto* made = new QPushButton;
    made->setObjectName(objectName);
    made->setIconSize(QSize(15, 15));
    made->setCursor(Qt::PointingHandCursor);
    setKitRole(made, KitRole::actionChip);
    setTextStyle(made, TextToken::homeActionLabel);
    connect(made, &QPushButton::clicked, this, [this, action = std::move(action)] {
      if (group_.source) action(*group_.source);
    });
    chipRow_->addWidget(made);
    return made;
  };
  supportChip_ = chip(QStringLiteral("provider-support"), [this](const SubscriptionData& row) {
    if (row.supportUrl) launch(this, QStringLiteral("Open support"), controller_.openSupportUrl(*row.supportUrl));
  });
  logsChip_ = chip(QStringLiteral("provider-logs"), [this](const SubscriptionData& row) {
    launch(this, QStringLiteral("Send logs"), controller_.shareDiagnostics(row));
  });
  websiteChip_ = chip(QStringLiteral("provider-website"), [this](const SubscriptionData& row) {
    if (row.webPageUrl) launch(this, QStringLiteral("Open website"), controller_.openSupportUrl(*row.webPageUrl));
  });
  headerColumn->addSpacing(6);
  headerColumn->addWidget(chips_);
  announcement_ = new QFrame;
  announcement_->setObjectName(QStringLiteral("source-announcement"));
  setKitRole(announcement_, KitRole::card);
  auto* strip = new QHBoxLayout(announcement_);
  strip->setContentsMargins(8, 4, 4, 4);
  megaphone_ = new QLabel;
  megaphone_->setObjectName(QStringLiteral("announcement-icon"));
  megaphone_->setFixedSize(14, 14);
  announcementText_ = textLabel(TextToken::metadata, ColorRole::mutedForeground);
  announcementText_->setMinimumWidth(20);
  announcementMore_ = new QPushButton;
  announcementMore_->setObjectName(QStringLiteral("announcement-more"));
  setVariant(announcementMore_, ButtonVariant::text);
  strip->setSpacing(8);
  strip->addWidget(megaphone_);
  strip->addWidget(announcementText_, 1);
  strip->addWidget(announcementMore_);
  headerColumn->addSpacing(4);
  headerColumn->addWidget(announcement_);
  // The compact announcement: up to three centred lines, "More" only when it is longer.
  compactAnnouncement_ = new QWidget;
  compactAnnouncement_->setObjectName(QStringLiteral("source-compact-announcement"));
  auto* compactColumn = new QVBoxLayout(compactAnnouncement_);
  compactColumn->setContentsMargins(0, 2, 0, 0);
  compactColumn->setSpacing(2);
  compactAnnouncementText_ = textLabel(TextToken::metadata, ColorRole::mutedForeground);
  compactAnnouncementText_->setAlignment(Qt::AlignCenter);
  compactAnnouncementMore_ = new QPushButton;
  compactAnnouncementMore_->setObjectName(QStringLiteral("compact-announcement-more"));
  setVariant(compactAnnouncementMore_, ButtonVariant::text);
  compactColumn->addWidget(compactAnnouncementText_);
  compactColumn->addWidget(compactAnnouncementMore_, 0, Qt::AlignHCenter);
  headerColumn->addWidget(compactAnnouncement_);

  // The remaining controls follow the chips' pattern: read group_ at the click, do nothing without
  // a subscription, and hand the work to the controller as a launched task.
  connect(update_, &QToolButton::clicked, this, [this] {
    if (group_.source)
      launch(this, QStringLiteral("Update subscription"),
             controller_.sourceAction(*group_.source, SourceAction::update));
  });
  connect(more_, &QToolButton::clicked, this, [this] {
    if (group_.source)
      launch(this, QStringLiteral("Subscription details"),
             controller_.openSourceDetails(*group_.source, detailActions_));
  });
  connect(announcementMore_, &QPushButton::clicked, this, [this] { showAnnouncement(); });
  connect(compactAnnouncementMore_, &QPushButton::clicked, this, [this] { showAnnouncement(); });
  connect(logs_, &QToolButton::clicked, this, [this] {
    if (group_.source) launch(this, QStringLiteral("Send logs"), controller_.shareDiagnostics(*group_.source));
  });
  connect(support_, &QToolButton::clicked, this, [this] {
    if (group_.source && group_.source->supportUrl)
      launch(this, QStringLiteral("Open support"), controller_.openSupportUrl(*group_.source->supportUrl));
  });
  connect(website_, &QToolButton::clicked, this, [this] {
    if (group_.source && group_.source->webPageUrl)
      launch(this, QStringLiteral("Open website"), controller_.openSupportUrl(*group_.source->webPageUrl));
  });
}

// Redraws the header for the given group. It can be called repeatedly with any mix of groups, so
// each branch must also undo what an earlier call left behind, such as hiding the other layout's
// widgets or forgetting the previous pixmap.
void HomeGroupHeader::show(const ServerGroup& group, bool downloading, bool compact) {
  group_.id = group.id;
  group_.name = group.name;
  group_.source = group.source;
  group_.selection = group.selection;
  group_.manualGroupId = group.manualGroupId;
  // The rows themselves are not copied, just their number. Controller calls made with group_ from
  // this class therefore must not expect current rows in it.
  visibleCount_ = static_cast<qint64>(group.visibleRows.size());
  setHeaderObjectName(this, QStringLiteral("group-card-") + group_.id);
  const AppLocalizations& texts = controller_.texts();
  const AppPalette& p = ColorManager::instance().palette();
  const std::optional<SubscriptionData>& source = group_.source;
  const bool collapsed = controller_.groupCollapsed(group_);
  const bool locked = source && source->collapseLocked;
  // Busy covers any work the controller reports for the source, while `downloading` comes from the
  // caller. Both are needed below: busy alone disables the buttons, and the two together show the
  // indicator.
  const bool busy = source && controller_.sourceBusy(source->id);
  // The compact layout changes only a subscription's header.
  const bool compactHeader = compact && source.has_value();
  const ZoroColors brand = ZoroAppearance::instance().forSource(source ? std::optional(source->id) : std::nullopt);
  // Every text and control in the provider's colours, readable on the header.
  const GroupHeaderInks inks = groupHeaderInks(brand, p, compactHeader);
  compact_ = compactHeader;
  // Inks are filled from the palette even without a brand, so their values cannot tell whether a
  // brand applies. This turns them into an empty optional in that case, which makes the setters
  // fall back to the theme's own colour and keep following it.
  const auto branded = [&brand](const QColor& ink) { return brand.active() ? std::optional(ink) : std::nullopt; };

  // Asked of the window once.
  const qreal ratio = devicePixelRatioF();
  chevron_->setVisible(!locked);
  if (!locked) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Collapsed: towards the reading direction's end; expanded: down.
    const GlyphShown chevron{inks.meta, ratio, !collapsed, collapsed && rtl};
    if (chevronShown_ != chevron) {
      QPixmap glyph = kitGlyph(KitGlyph::chevron, 14, chevron.color, ratio, chevron.mirrored);
      // Expanded: the unmirrored chevron turned a quarter clockwise points down.
      if (chevron.turned) glyph = glyph.transformed(QTransform().rotate(90));
      chevron_->setPixmap(glyph);
      chevronShown_ = chevron;
    }
  }
  // Three cases share one label: a subscription with a usable logo shows it, a group without a
  // subscription shows a folder, and a subscription without a logo, or with its appearance
  // switched off, shows nothing.
  if (source && source->appearanceEnabled && source->profileLogoData) {
    const std::pair<QByteArray, qreal> logo{*source->profileLogoData, ratio};
    if (logoShown_ != logo) {
      logo_->setPixmap(roundedLogo(logo.first, 20, 4, ratio));
      logoShown_ = logo;
      // The label holds one pixmap, so setting the logo must forget the folder. Otherwise going
      // from folder to logo and back in the same colour would find the folder key unchanged and
      // leave the logo on screen; the folder branch resets the logo key for the same reason.
      folderShown_.reset();
    }
    // When no pixmap could be made from the data, the label is hidden and the name moves up to the
    // chevron instead of leaving an empty square.
    logo_->setVisible(!logo_->pixmap().isNull());
  } else if (!source) {
    const GlyphShown folder{inks.meta, ratio};
    if (folderShown_ != folder) {
      logo_->setPixmap(kitGlyph(KitGlyph::folder, 17, folder.color, ratio));
      folderShown_ = folder;
      logoShown_.reset();
    }
    logo_->show();
  } else {
    logo_->hide();
  }
  setKitValue(name_, group_.name);
  const QString tip = locked ? group_.name : collapsed ? texts.prototypeExpandGroup() : texts.prototypeCollapseGroup();
  // A locked group's tip is its name alone: one run in its own direction.
  setKitToolTip(headerLine_, locked ? isolatedRun(tip) : tip);
  setHeaderObjectName(headerLine_, QStringLiteral("group-header-") + group_.id);
  setHeaderSpokenTexts(headerLine_, group_.name, locked ? QString() : tip);

  update_->setVisible(source.has_value());
  more_->setVisible(source.has_value());
  if (source) {
    update_->setEnabled(!busy);
    // The refresh icon turns into the indicator only while a download is reported.
    const bool spinning = busy && downloading;
    updateProgress_->setVisible(spinning);
    // The icon is removed so that it does not show beneath the indicator. The null icon later
    // makes setControlInk draw it again once the download ends, even if the ink is the same as
    // before.
    if (spinning) {
      update_->setIcon(QIcon());
      update_->setProperty("ink", QVariant());
    }
    setKitToolTip(update_, texts.prototypeCheckForUpdates());
    setHeaderSpokenName(update_, texts.prototypeCheckForUpdates());
    more_->setEnabled(!busy);
    // Two versions of one label: the tooltip isolates the subscription's name so that its writing
    // direction cannot reorder the text around it, while the spoken name stays free of that
    // wrapping.
    const QString moreLabel = texts.prototypeMoreActions() + QStringLiteral(": ") + source->name;
    setKitToolTip(more_, texts.prototypeMoreActions() + QStringLiteral(": ") + isolatedRun(source->name));
    setHeaderSpokenName(more_, moreLabel);
  }

  QStringList meta;
  // The count stands in for rows that are hidden, or for the details a group without a
  // subscription lacks. The text is made again when the number or the locale changes; the locale
  // is part of the test because the same number reads differently after a language switch.
  if (collapsed || !source) {
    if (countShownFor_ != visibleCount_ || countLocale_ != texts.localeName()) {
      countText_ = texts.prototypeServerCount(visibleCount_);
      countShownFor_ = visibleCount_;
      countLocale_ = texts.localeName();
    }
    meta << countText_;
  }
  if (source) {
    if (source->timestamp.isValid()) meta << controller_.sourceCheckedLabel(source->timestamp);
    if (source->updateIntervalHours) meta << texts.prototypeUpdatesEveryHours(*source->updateIntervalHours);
  }
  // A collapsed subscription with a valid check time and an interval gives three parts joined by
  // two separators; expanded, it gives two. With neither time nor interval an expanded one gives
  // none, and the line is hidden. The parts are built in the compact layout too, where they go
  // into the tooltip.
  setKitText(meta_, meta.join(QStringLiteral(" · ")));
  meta_->setVisible(!meta.isEmpty() && !compactHeader);
  // Only a subscription's texts tell times (reading the clock in local time is not free).
  const QDateTime now = source ? controller_.clockNow() : QDateTime();
  if (compactHeader) {
    const std::optional<QDateTime> checked =
        source->timestamp.isValid() ? std::optional(source->timestamp) : std::nullopt;
    const QString line = tovik::compactMetaLine(texts, checked, now, source->updateIntervalHours,
                                                collapsed ? std::optional<qint64>(visibleCount_) : std::nullopt);
    setKitText(compactMeta_, line);
    QString tip = meta.join(QStringLiteral(" · "));
    if (checked) {
      // A valid check time has already put its label into the meta parts, so the text after this
      // separator is not empty.
      tip = formatDateSkeleton(texts.localeName(), *checked, DateSkeleton::yMd) + QLatin1Char(' ') +
            formatDateSkeleton(texts.localeName(), *checked, DateSkeleton::Hm) + QStringLiteral(" · ") + tip;
    }
    setKitToolTip(compactMeta_, tip);
    compactMeta_->setVisible(!line.isEmpty());
  } else {
    compactMeta_->hide();
  }

  const std::optional<SubscriptionUserInfo> info =
      source ? SubscriptionUserInfo::fromSubscription(*source) : std::optional<SubscriptionUserInfo>();
  // The meter lies on the header's colour over the card.
  usage_->setUsage(texts, info, source ? std::optional(source->id) : std::nullopt, inks.background, now);
  // Comes after setUsage() so that this decision on visibility is the last one. The compact layout
  // shows usage in its own row instead.
  if (!info || compactHeader) usage_->hide();

  // Compact: "Send logs" among the controls, the other provider actions on the usage row.
  logs_->setVisible(compactHeader);
  const bool hasSupport = source && source->supportUrl && !source->supportUrl->isEmpty();
  const bool hasWebsite = source && source->webPageUrl && !source->webPageUrl->isEmpty();
  // The row is worth showing for any one of its contents: a subscription without usage details but
  // with a website still gets it, with the website control alone at its end.
  compactInfo_->setVisible(compactHeader && (info || hasSupport || hasWebsite));
  if (compactHeader) {
    setKitToolTip(logs_, texts.diagnosticsSend());
    setHeaderSpokenName(logs_, texts.diagnosticsSend());
    support_->setVisible(hasSupport);
    setKitToolTip(support_, texts.homeProviderSupport());
    setHeaderSpokenName(support_, texts.homeProviderSupport());
    website_->setVisible(hasWebsite);
    setKitToolTip(website_, texts.prototypeProviderWebsite());
    setHeaderSpokenName(website_, texts.prototypeProviderWebsite());
    // Hands the row this subscription and background before controlInk() is asked below for
    // colours that must be readable on it.
    compactInfo_->setUsage(texts, info, source->id, inks.background, now);
    setControlInk(logs_, branded(inks.update));
    // The provider's other actions lie on the usage row, not on the header: their icons are made
    // readable there.
    const QColor iconFallback = brand[ZoroColorRole::subHeaderButtonColor].value_or(p.mutedForeground);
    setControlInk(support_, branded(compactInfo_->controlInk(ZoroColorRole::supportIconColor, iconFallback)));
    setControlInk(website_, branded(compactInfo_->controlInk(ZoroColorRole::profileWebPageIconColor, iconFallback)));
  }

  // The provider's actions: support, logs, website.
  chips_->setVisible(source.has_value() && !compactHeader);
  // Chip texts and icons are refreshed only while the chips can be seen. Switching back from the
  // compact layout goes through show() again, so they are brought up to date then.
  if (source && !compactHeader) {
    const std::optional<QColor> chipInk = branded(inks.chipLabel);
    QColor AppPalette::*const chipRole = &AppPalette::accentForeground;
    const auto showChip = [&chipInk, chipRole](QPushButton* chip, bool shown, const QString& label, KitGlyph glyph,
                                               const std::optional<QColor>& iconInk) {
      chip->setVisible(shown);
      setKitText(chip, label);
      setHeaderSpokenName(chip, label);
      setHeaderChipIcon(chip, glyph, iconInk, chipRole);
      setInk(chip, chipInk);
    };
    showChip(supportChip_, source->supportUrl && !source->supportUrl->isEmpty(), texts.homeProviderSupport(),
             KitGlyph::help, branded(inks.supportIcon));
    showChip(logsChip_, true, texts.diagnosticsSend(), KitGlyph::document, branded(inks.logsIcon));
    showChip(websiteChip_, source->webPageUrl && !source->webPageUrl->isEmpty(), texts.homeProviderWebsite(),
             KitGlyph::globe, branded(inks.websiteIcon));
  }

  // Trimming makes an announcement of nothing but whitespace count as none. A collapsed group
  // hides its announcement together with its rows.
  const QString announcement = source && source->announce ? source->announce->trimmed() : QString();
  const bool announcing = !collapsed && !announcement.isEmpty();
  announcement_->setVisible(announcing && !compactHeader);
  compactAnnouncement_->setVisible(announcing && compactHeader);
  if (announcing && compactHeader) {
    // The 20 is the header's left and right margins, 12 and 8, so a 400-pixel header leaves 380
    // for the text. The floor of 120 covers a header that is very narrow or not laid out yet: at a
    // width of 100 the text is still measured for 120, not 80.
    const int room = std::max(120, width() - 20);
    const ClampedText clamped = clampToLines(announcement, compactAnnouncementText_->font(), room);
    setKitText(compactAnnouncementText_, clamped.text);
    setKitToolTip(compactAnnouncementText_, announcement);
    setInk(compactAnnouncementText_, branded(inks.meta));
    compactAnnouncementMore_->setVisible(clamped.more);
    setKitText(compactAnnouncementMore_, texts.homeAnnouncementMore());
    setHeaderSpokenName(compactAnnouncementMore_, texts.homeAnnouncementMore());
  } else if (announcing) {
    const GlyphShown megaphone{p.mutedForeground, ratio};
    if (megaphoneShown_ != megaphone) {
      megaphone_->setPixmap(kitGlyph(KitGlyph::megaphone, 14, megaphone.color, ratio));
      megaphoneShown_ = megaphone;
    }
    // The strip is one line high, so it takes the text up to the first line break; the tooltip and
    // the dialog hold the whole announcement.
    setKitText(announcementText_, announcement.section(QLatin1Char('\n'), 0, 0));
    setKitToolTip(announcementText_, announcement);
    setKitText(announcementMore_, texts.homeAnnouncementMore());
    setHeaderSpokenName(announcementMore_, texts.homeAnnouncementMore());
  }

  // The provider's header colour and inks, only for its own subscription.
  headerPanel_ = inks.panel;
  setInk(name_, branded(inks.name));
  setInk(meta_, branded(inks.meta));
  setInk(compactMeta_, branded(inks.meta));
  // isHidden() tells whether the indicator was itself hidden, whereas isVisible() would also be
  // false while the window is not on screen. Drawing the icon during a download would put it back
  // under the indicator.
  if (updateProgress_->isHidden()) setControlInk(update_, branded(inks.update));
  setInk(updateProgress_, inks.update);
  setControlInk(more_, branded(inks.more));
  // Must follow the assignment of compact_, since the choice of beside or below depends on it as
  // well as on the width.
  arrange();
  update();
}

// Reads the layout's direction rather than a separate flag, so the answer cannot drift from what
// is laid out.
bool HomeGroupHeader::controlsBeside() const { return top_->direction() == QBoxLayout::LeftToRight; }

// Chooses between controls beside the name and under it, from the current width and layout.
// Returning early when nothing changes matters because this runs on each resize, and a needless
// updateGeometry() there would ask the parent for another layout pass.
void HomeGroupHeader::arrange() {
  const bool beside = headerControlsBeside(width(), compact_);
  const QBoxLayout::Direction direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (top_->direction() == direction) return;
  top_->setDirection(direction);
  updateGeometry();
}

void HomeGroupHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void HomeGroupHeader::showAnnouncement() {
  if (!group_.source || !group_.source->announce) return;
  // Title and text are copied into the builder, so an open dialog does not depend on group_, which
  // a later show() may replace.
  const QString title = group_.name;
  const QString text = group_.source->announce->trimmed();
  AppDialogBuilder builder = [title, text](QWidget*) {
    auto* body = newKitLabel(text);
    body->setWordWrap(true);
    body->setTextFormat(Qt::PlainText);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRoles(body, TextToken::dialogBody, ColorRole::foreground);
    return new AppDialog(isolatedRun(title), std::nullopt, body, {});
  };
  launch(this, QStringLiteral("Announcement"),
         [this, builder]() -> QCoro::Task<void> { co_await showAppDialog(this, builder); });
}

void HomeGroupHeader::toggleCollapsed() {
  // Nothing is redrawn here: the controller owns the collapsed state, and the chevron, count and
  // announcement follow when show() next reads it.
  launch(this, QStringLiteral("Collapse group"), controller_.toggleGroupCollapsed(group_));
}

// Makes the name line behave as a button: it acts when the left mouse button is released, or on
// Space or Return. The event type is tested before the cast, which is valid only for that type.
// Returning true consumes the event, so it does not travel on to the header or the card and get
// handled twice.
bool HomeGroupHeader::eventFilter(QObject* watched, QEvent* event) {
  if (watched == headerLine_) {
    const bool click =
        event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool key = event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                                                           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return);
    if (click || key) {
      toggleCollapsed();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void HomeGroupHeader::paintEvent(QPaintEvent* event) {
  // The provider's band fills the header under the card's top line, its top corners rounded
  // like the card's.
  if (!headerPanel_) return QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath band;
  // The rounded rectangle runs 8 pixels past the bottom so that its lower corners fall outside the
  // clip and the band ends square against the rows. In a header 50 high it spans 1 to 58; with a
  // radius of 6.5 the lower curves start at 51.5, below the clip's edge at 50. A radius above 8
  // would let them show.
  band.addRoundedRect(QRectF(rect()).adjusted(0, 1, 0, 8), 6.5, 6.5);
  QPainterPath clip;
  clip.addRect(QRectF(rect()));
  painter.fillPath(band.intersected(clip), *headerPanel_);
  QWidget::paintEvent(event);
}

}  // namespace tovik
