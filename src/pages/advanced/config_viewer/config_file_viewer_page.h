#pragma once

// The read-only configuration viewer: the configuration text, pretty-printed when it is JSON,
// and the export of the original text.

#include "pages/advanced/config_viewer/config_file_viewer_controller.h"
#include "pages/shared/page_host.h"

class QPlainTextEdit;

namespace tovik {

class RuntimeCodeScaffold;

class ConfigFileViewerPage : public PageHost<ConfigFileViewerController> {
  Q_OBJECT

 public:
  explicit ConfigFileViewerPage(ConfigFileViewerParams params, QWidget* parent = nullptr);

  RuntimeCodeScaffold* scaffold() const { return scaffold_; }
  QPlainTextEdit* code() const { return code_; }

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  RuntimeCodeScaffold* scaffold_ = nullptr;
  QPlainTextEdit* code_ = nullptr;
  std::optional<bool> shownLoading_;
};

}  // namespace tovik
