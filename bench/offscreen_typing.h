#pragma once

// Typing into editors of the large configuration, offscreen, with the UI thread's CPU time as
// the measure (the wall clock of a loaded machine mostly measures waiting for a core): the
// application, one keystroke, the document with its caret place, and the bare code component
// that the editor benchmarks print as their reference.

#include <QApplication>
#include <QKeyEvent>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qsciscintilla.h>
#include <ctime>

#include "core/plugins/plugin_loader.h"
#include "large_json_configuration.h"

namespace bench {

inline QApplication& offscreenApplication() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* application = new QApplication(argc, argv);
    // The program's plugins (the editor's code view) are built beside the program.
    tovik::addPluginFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../runner"));
    return application;
  }();
  return *app;
}

inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One key press and release into `target`, then everything the UI thread does for it (posted
// events and the repaint of `window`). Returns the UI thread's CPU milliseconds.
inline double typeKey(QWidget* target, QWidget* window, int key, const QString& text) {
  const double start = threadCpuMs();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
  QApplication::processEvents();
  window->repaint();
  return threadCpuMs() - start;
}

// A letter, or the backspace that takes it back.
inline double typeLetterOrTakeItBack(QWidget* target, QWidget* window, bool takeBack) {
  return takeBack ? typeKey(target, window, Qt::Key_Backspace, {})
                  : typeKey(target, window, Qt::Key_L, QStringLiteral("l"));
}

// The large configuration with one "vless" value cut to its "v", in the middle of the text,
// where completion answers; `at` is just after that "v".
inline QString largeJsonConfigurationWithCaretPlace(qsizetype* at) {
  QString text = largeJsonConfiguration();
  const QString protocol = QStringLiteral("\"protocol\": \"vless\"");
  *at = text.indexOf(protocol, text.size() / 2) + protocol.size() - 5;
  text.remove(*at, 4);
  return text;
}

// The reference: the code component alone with the same colouring and text, the caret at the
// same place.
struct BareCodeEditor {
  QsciScintilla code;
  BareCodeEditor() {
    offscreenApplication();
    qsizetype at = 0;
    const QString text = largeJsonConfigurationWithCaretPlace(&at);
    code.setUtf8(true);
    code.setLexer(new QsciLexerJSON(&code));
    code.setText(text);
    code.resize(900, 600);
    code.show();
    QApplication::setActiveWindow(&code);
    code.setFocus();
    code.SendScintilla(QsciScintilla::SCI_GOTOPOS, static_cast<unsigned long>(text.left(at).toUtf8().size()));
    QApplication::processEvents();
  }

  static BareCodeEditor& instance() {
    // Left to the end of the process like the application: widgets destroyed after it crash.
    static auto* editor = new BareCodeEditor;
    return *editor;
  }
};

}  // namespace bench
