#pragma once

// The interface list at "/setup/interface": one framed tile per network interface; tapping a
// tile closes the page with its name, Back closes it without a result.

#include <QWidget>

#include "pages/launch/setup/setup_interface_params.h"

namespace tovik {

class SetupInterfacePage : public QWidget {
  Q_OBJECT

 public:
  explicit SetupInterfacePage(const SetupInterfaceParams& params, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void close(std::optional<QVariant> value);

  QWidget* content_ = nullptr;
};

QWidget* makeSetupInterfacePage(const SetupInterfaceParams& params);

}  // namespace tovik
