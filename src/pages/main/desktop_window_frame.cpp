/*
 * Stacks an optional title strip above the given page and makes that strip behave like a native
 * title bar. The strip and its title label are watched by one event filter: a left press starts a
 * window move by the desktop, and a double-click clicks the maximise button, so both ways of
 * maximising run the same toggle. The buttons act on window(), the top-level widget, so the frame
 * itself may lie deeper in the tree. Without the strip neither buttons nor filters exist, and
 * caption() stays null.
 */
#include "pages/main/desktop_window_frame.h"
#include "pages/shared/kit_icons.h"
#include "pages/theme/style_roles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace tovik {

namespace {

QToolButton* captionButton(KitGlyph glyph, const QString& name) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setIcon(kitThemeIcon(glyph, &AppPalette::foreground));
  button->setIconSize(QSize(14, 14));
  setVariant(button, ButtonVariant::ghost);
  button->setAutoRaise(true);
  button->setFixedSize(46, DesktopWindowFrame::kCaptionHeight);
  // Without focus, a click on a caption button leaves the keyboard focus where it was in the page.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

DesktopWindowFrame::DesktopWindowFrame(QWidget* child, bool drawCaption, QWidget* parent)
    : QWidget(parent), child_(child) {
  setObjectName(QStringLiteral("desktop-window-frame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (drawCaption) {
    caption_ = new DesktopWindowCaption;
    caption_->setObjectName(QStringLiteral("desktop-window-caption"));
    caption_->setFixedHeight(kCaptionHeight);
    caption_->setProperty("surface", QStringLiteral("header"));
    // A QWidget subclass does not paint its style sheet background by itself; without this
    // attribute the header surface would not show.
    caption_->setAttribute(Qt::WA_StyledBackground, true);
    // The window buttons keep their places whatever the page direction is.
    caption_->setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(caption_);
    // Only the title side has a margin, so the close button reaches the window's right edge.
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Tovik"));
    title->setObjectName(QStringLiteral("desktop-window-title"));
    setTextStyle(title, TextToken::supporting);
    setColorRole(title, ColorRole::foreground);
    title->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    title->setFixedHeight(kCaptionHeight);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* minimise = captionButton(KitGlyph::minimize, QStringLiteral("caption-minimise"));
    maximise_ = captionButton(KitGlyph::maximize, QStringLiteral("caption-maximise"));
    auto* close = captionButton(KitGlyph::close, QStringLiteral("caption-close"));
    row->addWidget(minimise);
    row->addWidget(maximise_);
    row->addWidget(close);
    connect(minimise, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(maximise_, &QToolButton::clicked, this, [this] {
      // The state is read at the click, so the toggle is also right after the desktop itself
      // maximised or restored the window.
      if (window()->isMaximized()) {
        window()->showNormal();
      } else {
        window()->showMaximized();
      }
    });
    // The window service turns the close request into hiding.
    connect(close, &QToolButton::clicked, this, [this] { window()->close(); });
    caption_->installEventFilter(this);
    title->installEventFilter(this);
    layout->addWidget(caption_);
  }
  layout->addWidget(child_, 1);
}

bool DesktopWindowFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The native handle is null until the window has been created; such a press goes on to the
    // normal handling, as does one with another button.
    if (mouse->button() == Qt::LeftButton && window()->windowHandle()) {
      window()->windowHandle()->startSystemMove();
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    // The filter is installed only together with the caption, so the button exists here.
    maximise_->click();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tovik
