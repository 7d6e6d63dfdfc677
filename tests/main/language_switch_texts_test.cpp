// A live change of language as a reader sees it: English → Persian → English while the connect
// page (empty, then with servers), the servers page and the settings page stay open. After each
// change no text the window shows (labels, buttons, placeholders, tips, menu entries) is a
// message of the language it left, compared against the message catalogue itself.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <algorithm>
#include <chrono>

#include "pages/connect/connect_page.h"
#include "pages/connect/home_server_list.h"
#include "pages/servers/browser/servers_page.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "service/settings/app_localizations_for_locale.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/event_bus/language_code.h"
#include "support/app_window_fixture.h"
#include "support/drawn_text.h"
#include "support/run_task.h"
#include "support/stored_servers.h"
#include "support/test_paths.h"

namespace tovik::test {
namespace {

// The catalogue's messages of one language, by key (the plain ones: no descriptions).
QHash<QString, QString> catalogueMessages(const char* language) {
  QFile file(QDir(sourceDir()).filePath(QStringLiteral("src/l10n/messages_%1.json").arg(QLatin1String(language))));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  QHash<QString, QString> messages;
  const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key().startsWith(QLatin1Char('@')) || !it.value().isString()) continue;
    messages.insert(it.key(), it.value().toString());
  }
  return messages;
}

// The messages that only `from` says: the texts that must be gone once `to` is chosen. A message
// both languages write alike (a name, "IPv6") is not one.
QSet<QString> onlyIn(const QHash<QString, QString>& from, const QHash<QString, QString>& to) {
  QSet<QString> toTexts;
  for (const QString& text : to) toTexts.insert(text);
  QSet<QString> only;
  for (auto it = from.begin(); it != from.end(); ++it) {
    const auto other = to.find(it.key());
    if (other == to.end() || *other == *it || toTexts.contains(*it)) continue;
    only.insert(*it);
  }
  return only;
}

// Every text a reader meets on the visible part of the window, without its direction controls.
QStringList shownTexts(QWidget& window) {
  QStringList texts;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* field = qobject_cast<QLineEdit*>(widget)) texts << field->placeholderText();
    texts << widget->toolTip() << widget->accessibleName();
  }
  QStringList plain;
  for (const QString& text : texts) {
    const QString bare = withoutDirectionControls(text).trimmed();
    if (!bare.isEmpty()) plain << bare;
  }
  return plain;
}

class LanguageSwitchTexts : public AppWindowFixture {
 protected:
  // Chosen as the language page's Save chooses it, while the pages stay open.
  void choose(LanguageCode code) {
    runTask(root().bus().updateLanguageCode(code));
    const auto wanted = appLocalizationsForLocale(languageCodeResolvedLocale(code));
    ASSERT_TRUE(waitUntil([&] { return KitLocalizations::current().localeName() == wanted->localeName(); }));
    settle();
  }

  // Switches to Persian and back on the page shown, checking what the window shows each time.
  void switchBothWays(const QString& where) {
    SCOPED_TRACE(where.toStdString());
    choose(LanguageCode::fa);
    expectNoneOf(english_, persian_, "English");
    choose(LanguageCode::en);
    expectNoneOf(persian_, english_, "Persian");
  }

  // Texts of `left` still shown; empty once every page has followed the change.
  QStringList staleTexts(const QSet<QString>& left) {
    QStringList stale;
    for (const QString& text : shownTexts(window())) {
      if (left.contains(text) && !stale.contains(text)) stale << text;
    }
    return stale;
  }

  void expectNoneOf(const QSet<QString>& left, const QSet<QString>& current, const char* leftName) {
    // Lists rebuilt off the UI thread (the servers page's groups) follow a moment later.
    waitUntil([&] { return staleTexts(left).isEmpty(); }, std::chrono::seconds(5));
    EXPECT_EQ(staleTexts(left).join(QStringLiteral(" | ")).toStdString(), "") << "still in " << leftName;
    // The walk reads the window: the chosen language's own messages are there.
    const QStringList shown = shownTexts(window());
    const bool anyCurrent =
        std::any_of(shown.begin(), shown.end(), [&](const QString& t) { return current.contains(t); });
    EXPECT_TRUE(anyCurrent) << shown.join(QStringLiteral(" | ")).toStdString();
  }

  void SetUp() override {
    AppWindowFixture::SetUp();
    const QHash<QString, QString> en = catalogueMessages("en");
    const QHash<QString, QString> fa = catalogueMessages("fa");
    english_ = onlyIn(en, fa);
    persian_ = onlyIn(fa, en);
  }

  QSet<QString> english_;
  QSet<QString> persian_;
};

TEST_F(LanguageSwitchTexts, ConnectServersAndSettingsLeaveNoTextOfTheLanguageLeft) {
  choose(LanguageCode::en);
  go(QStringLiteral("/connect"));
  ConnectPage* connect = window().findChild<ConnectPage*>();
  ASSERT_NE(connect, nullptr);
  // The empty state's texts are made once: they must follow the change too.
  ASSERT_TRUE(waitUntil([&] { return shownTexts(window()).contains(QStringLiteral("No servers yet")); }));
  switchBothWays(QStringLiteral("connect, empty"));

  storeVlessServer(services().database(), QStringLiteral("Alpha"));
  storeVlessServer(services().database(), QStringLiteral("Bravo"));
  ASSERT_TRUE(waitUntil([&] { return shownTexts(window()).contains(QStringLiteral("Bravo")); }));
  switchBothWays(QStringLiteral("connect, with servers"));

  go(QStringLiteral("/servers"));
  ASSERT_TRUE(waitUntil([&] {
    for (ServersPage* page : window().findChildren<ServersPage*>()) {
      if (page->isVisible() && page->controller().state().ready && page->controller().state().servers().size() == 2)
        return true;
    }
    return false;
  }));
  switchBothWays(QStringLiteral("servers"));

  go(QStringLiteral("/servers/settings"));
  switchBothWays(QStringLiteral("settings"));
}

}  // namespace
}  // namespace tovik::test
