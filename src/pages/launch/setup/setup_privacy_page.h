#pragma once

// The privacy page at "/setup/privacy": what the product does not collect, a button that opens
// the full privacy policy in the browser, and Back.

#include <QWidget>

class QVBoxLayout;

namespace tovik {

class SetupPrivacyController;

class SetupPrivacyPage : public QWidget {
  Q_OBJECT

 public:
  explicit SetupPrivacyPage(QWidget* parent = nullptr);
  ~SetupPrivacyPage() override;

  SetupPrivacyController* controller() const { return controller_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void close();

  SetupPrivacyController* controller_ = nullptr;
  class SetupActionButton* open_ = nullptr;
  QWidget* error_ = nullptr;  // "Temporarily unavailable" after a failure
  QVBoxLayout* policyLayout_ = nullptr;
};

QWidget* makeSetupPrivacyPage();

}  // namespace tovik
