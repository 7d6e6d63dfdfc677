#pragma once

// The frame both details pages share: a title bar over a scrolling column (16 px above, 28 px
// below, side margins 28 px when wider than 720 px and 16 px otherwise) limited to 1120 px once
// 840 px are available. The page draws again from the servers screen's state after every
// change (render); a page whose subscription or server went shows "No servers yet".

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "pages/servers/details/server_detail_actions.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tovik {

class PageAppBar;
class PageUi;
class ServersController;
class SettingSection;

// Lays `content` out in `holder` centred and at most 1120 px wide, in a layout a scroll area can
// measure.
void limitWidth(QWidget* holder, QWidget* content);

class ServerDetailsPage : public QWidget {
  Q_OBJECT

 public:
  ~ServerDetailsPage() override;

  ServersController& servers() const { return servers_; }

 protected:
  ServerDetailsPage(ServersController& servers, std::shared_ptr<const ServerDetailActions> actions,
                    QWidget* parent = nullptr);

  // Draws the page into a new column (the old one goes; the scroll position stays).
  virtual void build(QVBoxLayout* column) = 0;
  void redraw();
  // Shows the servers holder's state; by default the page is drawn anew into a new column. Called
  // first when the page is first shown (it is in its window by then: content made before would be
  // styled once on its own and again in the window), then after every change of the state.
  virtual void render() { redraw(); }
  void setTitle(const QString& title);
  PageUi& ui() const { return *ui_; }
  // Closes this page later (once what it shows was deleted); nothing once the page is gone.
  std::function<void()> leaveLater();
  const ServerDetailActions& actions() const { return *actions_; }
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

  // Pieces of the pages, made in `parent` where it is where they stay.
  // A section's rows are best made afterwards in its rows() and added with addRow: a row made
  // apart is styled again as it is moved in.
  static SettingSection* section(const QString& title, QList<QWidget*> rows, QWidget* trailing = nullptr,
                                 QWidget* parent = nullptr);
  static QLabel* noServers(QWidget* parent = nullptr);
  QPushButton* button(const QString& label, const QString& key, bool filled, bool enabled, std::function<void()> run,
                      QWidget* parent = nullptr);

 private:
  ServersController& servers_;
  std::shared_ptr<const ServerDetailActions> actions_;
  std::unique_ptr<PageUi> ui_;
  PageAppBar* bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  // The page has been shown and draws the holder's state from then on.
  bool drawn_ = false;
};

}  // namespace tovik
