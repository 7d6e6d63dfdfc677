#include "pages/launch/setup/setup_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pages/main/app_language.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"

namespace tovik {

bool setupIsCompact(std::optional<double> width) { return width.has_value() && *width <= 720; }

namespace {

QLabel* text(const QString& value, const char* name, Qt::Alignment alignment = Qt::AlignCenter) {
  auto* label = new QLabel(value);
  label->setObjectName(QLatin1String(name));
  label->setWordWrap(true);
  label->setAlignment(alignment);
  return label;
}

QString regionLabel(const AppLocalizations& l10n, const QString& code) {
  return l10n.countryRegionName(code.toUpper());
}

}  // namespace

SetupView::SetupView(ActionHandler onAction, QWidget* parent) : QWidget(parent), onAction_(std::move(onAction)) {
  setObjectName(QStringLiteral("setup-view"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
}

void SetupView::render(const SetupPageState& state, bool requiresInterface, std::optional<QString> failureText) {
  state_ = state;
  requiresInterface_ = requiresInterface;
  failureText_ = std::move(failureText);
  rebuild();
}

void SetupView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (builtCompact_ != setupIsCompact(event->size().width())) rebuild();
}

void SetupView::rebuild() {
  const bool compact = setupIsCompact(width() > 0 ? std::optional<double>(width()) : std::nullopt);
  builtCompact_ = compact;
  if (content_) {
    // Out of the tree at once, deleted later: the control that asked for this may still be
    // inside its own click handler.
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  const AppLocalizations& l10n = AppLanguage::instance().l10n();
  const SetupPageState& s = state_;
  content_ = new QWidget;
  auto* outer = new QVBoxLayout(content_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto makeButton = [&](const QString& label, SetupAction action, const char* name, bool enabled) {
    auto* button = new QPushButton;
    button->setObjectName(QLatin1String(name));
    const bool loading = s.activeAction == action && action != SetupAction::back;
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->addStretch();
    inner->addWidget(new ButtonProgress(label, loading));
    inner->addStretch();
    button->setAccessibleName(label);
    button->setMinimumHeight(compact ? 46 : 44);
    button->setEnabled(enabled && s.enables(action));
    connect(button, &QPushButton::clicked, this, [this, action] { onAction_(action); });
    return button;
  };

  // The scrolling body, keyed by the step: rebuilt on every change, so it starts at the top.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("setup-body"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* column = new QWidget;
  column->setMaximumWidth(compact ? 620 : 808);
  auto* body = new QVBoxLayout(column);
  body->setContentsMargins(compact ? 24 : 40, compact ? (s.step == SetupStep::welcome ? 32 : 24) : 28, compact ? 24 : 40,
                           compact ? 28 : 36);
  body->setSpacing(0);

  const bool onWelcome = s.step == SetupStep::welcome;
  if (!compact) {
    body->addWidget(text(QStringLiteral("Tovik"), "setup-brand", Qt::AlignLeading | Qt::AlignVCenter));
    body->addSpacing(10);
  }
  if (s.step != SetupStep::complete) {
    if (compact && onWelcome) {
      body->addWidget(text(QStringLiteral("Tovik"), "setup-brand"));
      body->addSpacing(36);
    } else {
      // The step indicator: the current step's label and number of two.
      auto* progress = new QWidget;
      progress->setObjectName(QStringLiteral("setup-progress"));
      progress->setAccessibleName(l10n.prototypeSetupProgress());
      auto* row = new QHBoxLayout(progress);
      row->setContentsMargins(0, 0, 0, 0);
      const QString label = onWelcome ? l10n.prototypeWelcomePrivacy() : l10n.prototypeSystemSetup();
      auto* current = text(label + QStringLiteral(" \u00b7"), "setup-progress-label", Qt::AlignLeading | Qt::AlignVCenter);
      auto* number = text(QStringLiteral("\u2066%1 / 2\u2069").arg(onWelcome ? 1 : 2), "setup-progress-number",
                          Qt::AlignLeading | Qt::AlignVCenter);
      row->addWidget(current);
      row->addSpacing(4);
      row->addWidget(number);
      row->addStretch();
      body->addWidget(progress);
      auto* bars = new QWidget;
      auto* barRow = new QHBoxLayout(bars);
      barRow->setContentsMargins(0, 13, 0, 0);
      barRow->setSpacing(6);
      for (int step = 1; step <= 2; ++step) {
        auto* bar = new QFrame;
        bar->setFixedHeight(4);
        bar->setObjectName(step <= (onWelcome ? 1 : 2) ? QStringLiteral("setup-bar-done")
                                                        : QStringLiteral("setup-bar-later"));
        bar->setAutoFillBackground(true);
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, step <= (onWelcome ? 1 : 2) ? palette.color(QPalette::Highlight)
                                                                        : palette.color(QPalette::Mid));
        bar->setPalette(palette);
        barRow->addWidget(bar);
      }
      body->addWidget(bars);
      body->addSpacing(compact ? 48 : (onWelcome ? 46 : 48));
    }
  }

  if (onWelcome) {
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("setup-mark"));
    mark->setPixmap(QPixmap(QStringLiteral(":/assets/tovik_mark.png")).scaled(96, 96, Qt::KeepAspectRatio,
                                                                                Qt::SmoothTransformation));
    mark->setFixedSize(96, 96);
    body->addWidget(mark, 0, Qt::AlignHCenter);
    body->addSpacing(compact ? 26 : 24);
    body->addWidget(text(l10n.prototypeWelcome(), "setup-title"));
    body->addSpacing(12);
    body->addWidget(text(l10n.prototypeWelcomeSubtitle(), "setup-subtitle"));
    body->addSpacing(compact ? 36 : 34);
    auto* points = new QWidget;
    points->setMaximumWidth(460);
    auto* pointColumn = new QVBoxLayout(points);
    pointColumn->setContentsMargins(0, 0, 0, 0);
    pointColumn->setSpacing(compact ? 24 : 20);
    for (const QString& point : {l10n.prototypeNoDataCollection(), l10n.prototypeBringOwnServers()}) {
      pointColumn->addWidget(text(QStringLiteral("\u2713  ") + point, "setup-point", Qt::AlignLeading | Qt::AlignVCenter));
    }
    body->addWidget(points, 0, Qt::AlignHCenter);
    body->addSpacing(compact ? 30 : 28);
    auto* link = new QPushButton(l10n.prototypePrivacyPolicy());
    link->setObjectName(QStringLiteral("setup-privacy-link"));
    link->setFlat(true);
    link->setMinimumHeight(38);
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    connect(link, &QPushButton::clicked, this, [this] { onAction_(SetupAction::privacy); });
    body->addWidget(link, 0, Qt::AlignHCenter);
  } else if (s.step == SetupStep::configuration) {
    body->addWidget(text(l10n.prototypeGetReadyToConnect(), "setup-heading",
                         compact ? Qt::AlignLeading | Qt::AlignVCenter : Qt::AlignCenter));
    body->addSpacing(28);
    // A framed card holding one tappable row from the kit; the row's leading place shows
    // progress while its action runs.
    auto makeRow = [&](const QString& title, const QString& detail, SetupAction action, const char* name) {
      SettingRow::Options options;
      options.title = title;
      options.subtitle = detail;
      options.showChevron = true;
      options.minHeight = compact ? 62 : 68;
      options.enabled = s.enables(action);
      options.onTap = [this, action] { onAction_(action); };
      if (s.activeAction == action) options.leading = new ButtonProgressIndicator(16);
      auto* row = new SettingRow(options);
      row->setObjectName(QLatin1String(name));
      row->setAccessibleName(title);
      return new SettingSection(SectionView::Options{}, {row});
    };
    if (requiresInterface_) {
      body->addWidget(makeRow(l10n.prototypeXrayOutboundInterface(),
                              s.interfaceName.isEmpty() ? l10n.prototypeNotSelected() : s.interfaceName,
                              SetupAction::chooseInterface, "setup-interface-row"));
      body->addSpacing(10);
      body->addWidget(text(l10n.prototypeInterfaceSelectionNotice(), "setup-interface-note",
                           Qt::AlignLeading | Qt::AlignVCenter));
      body->addSpacing(24);
    }
    QString regionTitle = l10n.prototypeChooseCountryRegion();
    if (s.regions && s.regions->isEmpty()) regionTitle = l10n.prototypeNoDirectRegions();
    if (s.regions && !s.regions->isEmpty()) regionTitle = regionLabel(l10n, s.regions->front());
    body->addWidget(makeRow(regionTitle, l10n.prototypeRegionPurpose(), SetupAction::chooseRegion, "setup-region-row"));
    if (!s.regions) {
      body->addSpacing(10);
      body->addWidget(text(l10n.prototypeRegionSkipNotice(), "setup-region-note", Qt::AlignLeading | Qt::AlignVCenter));
    }
  }

  if (s.showsProgressLine()) {
    body->addSpacing(20);
    auto* line = new QProgressBar;
    line->setObjectName(QStringLiteral("setup-progress-line"));
    line->setRange(0, 0);
    line->setTextVisible(false);
    line->setFixedHeight(4);
    body->addWidget(line);
  }
  if (failureText_) {
    body->addSpacing(14);
    auto* error = text(*failureText_, "setup-error", Qt::AlignLeading | Qt::AlignVCenter);
    error->setAccessibleDescription(*failureText_);
    body->addWidget(error);
    if (s.failure && s.failure->field() != "region") {
      auto* retry = makeButton(l10n.prototypeRetry(), SetupAction::retry, "setup-retry", true);
      retry->setFlat(true);
      body->addWidget(retry, 0, Qt::AlignLeading);
    }
  }
  body->addStretch();
  auto* centre = new QWidget;
  auto* centreRow = new QHBoxLayout(centre);
  centreRow->setContentsMargins(0, 0, 0, 0);
  centreRow->addWidget(column);
  scroll->setWidget(centre);
  outer->addWidget(scroll, 1);

  if (s.step != SetupStep::complete) {
    auto* footer = new QFrame;
    footer->setObjectName(QStringLiteral("setup-footer"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(compact ? 24 : 40, compact ? 16 : 18, compact ? 24 : 40, compact ? 16 : 18);
    row->setSpacing(14);
    if (onWelcome) {
      auto* agree = makeButton(l10n.prototypeAgreeAndContinue(), SetupAction::acceptPrivacy, "setup-agree", true);
      if (!compact) {
        row->addStretch();
        agree->setFixedWidth(210);
      }
      row->addWidget(agree, compact ? 1 : 0);
    } else {
      auto* back = makeButton(l10n.prototypeBack(), SetupAction::back, "setup-back", true);
      auto* home = makeButton(l10n.prototypeGoToHome(), SetupAction::finish, "setup-finish", s.ready(requiresInterface_));
      if (!compact) {
        back->setFixedWidth(210);
        home->setFixedWidth(210);
      }
      row->addWidget(back, compact ? 1 : 0);
      if (!compact) {
        row->addStretch();
        row->addWidget(text(l10n.prototypeSetupDoesNotStartVpn(), "setup-footer-note"));
        row->addStretch();
      }
      row->addWidget(home, compact ? 1 : 0);
    }
    outer->addWidget(footer);
  }
  layout_->addWidget(content_);
}

}  // namespace tovik
