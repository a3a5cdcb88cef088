#pragma once

#include "app/Settings.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;
class TCheckEngine;
class TMessageBoxPrompt;

namespace Ui
{
class TMainForm;
}

// The main window: toolbar, message list over the lower panel (progress, preview, log), the
// status bar and the tray icon. It shows what the engine holds through the engine's models,
// texts and signals, and forwards the user's commands to it; the engine itself lives outside
// the widgets.
class TMainForm : public QMainWindow
{
  Q_OBJECT
public:
  // Starts the engine (the same start-up as a run from a script) and shows its models.
  TMainForm(TCheckEngine &engine, const QStringList &arguments, QWidget *parent = nullptr);
  ~TMainForm() override;

  // Shows the window in the state stored at the last close.
  void showAtStart();
  // A later start of the program asked for this window: bring it back and to the front.
  void WmRestore();

  QSystemTrayIcon *trayIcon() const { return m_tray; }
  int bottomPanelHeight() const;

  static constexpr int kMessageColumnCount = 10;
  static constexpr int kProgressColumnCount = 4;

Q_SIGNALS:
  // The window was closed and its placement saved; the program ends.
  void closed();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void createMessageColumns();
  void createSearchBox();
  void createStatusBar();
  void createTrayIcon();
  void connectLogPage();
  void restoreLayout();
  void saveLayout();
  void firstShow();
  void applyBottomPanelHeight();
  void applyShowLog();
  void refreshStatusBar();
  void refreshCommandStates();
  void connectEngine();

  std::unique_ptr<Ui::TMainForm> ui;
  TCheckEngine &m_engine;
  std::unique_ptr<TMessageBoxPrompt> m_prompt;
  QStringList m_arguments;
  TFormPlacement m_placement;
  QLineEdit *edtSearch = nullptr;
  QLabel *m_connectionsPanel = nullptr;
  QLabel *m_toLoadPanel = nullptr;
  QWidget *m_countersPanel = nullptr;
  QLabel *m_bytesPanel = nullptr;
  QSystemTrayIcon *m_tray = nullptr;
  QMenu *pmTray = nullptr;
  bool m_shown = false;
};
