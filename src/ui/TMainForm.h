#pragma once

#include "app/Settings.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class TCheckEngine;
class TMailClientLauncher;
class TMessageBoxPrompt;
class TMessageCountsPanel;
class TToolbarLayout;
struct TRuleDialogHooks;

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
  // Goes to the tray: the window and the program's open dialogs are hidden, not iconified.
  void MinimizeToTray();
  bool inTray() const { return m_inTray; }
  // The toolbar's context menu: its buttons and caption positions.
  QMenu *createPopupMenu() override;

  QSystemTrayIcon *trayIcon() const { return m_tray; }
  // Shows the message list in the font of the settings ("List."); again after the options
  // changed it.
  void ApplyListFont();
  int bottomPanelHeight() const;
  // The options dialog on a page: 0 General, 2 Mail Boxes, 3 White List, 4 Black List,
  // 5 News Panel (the toolbar's Options opens page 0).
  void OpenOptions(int page);

  static constexpr int kMessageColumnCount = 10;
  static constexpr int kProgressColumnCount = 4;

Q_SIGNALS:
  // The window was closed and its placement saved; the program ends.
  void closed();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void createMessageColumns();
  void createSearchBox();
  void createStatusBar();
  void connectLogPage();
  void restoreLayout();
  void saveLayout();
  void firstShow();
  void writeLanguageTemplate();
  void applyBottomPanelHeight();
  void applyShowLog();
  void refreshStatusBar();
  void refreshCommandStates();
  void connectEngine();

  // --- the message list, the lower panel and the status counts (TMainFormList.cpp) ---
  void setupMessageList();
  void createListActions();
  void createListMenus();
  void connectMessageList();
  void setupLowerPanel();
  void createWindowKeys();
  bool searchBoxEvent(QEvent *event);
  void headerClicked(int column);
  void restoreSortIndicator();
  void showSortIndicator(int signedColumn);
  QList<int> selectedRows() const;
  bool isViewedLine(int row) const;
  void markSelected();
  void unmarkSelected();
  void copySenderName();
  void loadNextLines();
  void listContextMenu(const QPoint &position);
  void openRow(int row);
  void showPreview();
  void decodeModeChosen(int mode);
  void showDecodeMode(int mode);
  void stepPage(int step);
  void selectFirstEntry();
  void refreshListCommands();
  void refreshLoadNextLinesCaption();
  void listChanged();

  // --- rule dialogs and the quick rule commands (TMainFormRules.cpp) ---
  void connectRuleCommands();
  void refreshRuleCommands(bool selected);
  void openRules();
  void quickSenderCommand(bool blackList);
  void quickSubjectCommand(bool markMode);
  TRuleDialogHooks ruleDialogHooks();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::unique_ptr<Ui::TMainForm> ui;
  TCheckEngine &m_engine;
  std::unique_ptr<TMessageBoxPrompt> m_prompt;
  QStringList m_arguments;
  TFormPlacement m_placement;
  QLineEdit *edtSearch = nullptr;
  QLabel *m_connectionsPanel = nullptr;
  QLabel *m_toLoadPanel = nullptr;
  TMessageCountsPanel *m_countersPanel = nullptr;
  QLabel *m_bytesPanel = nullptr;
  QSystemTrayIcon *m_tray = nullptr;
  QMenu *pmTray = nullptr;
  bool m_shown = false;
  QMenu *pmMessages = nullptr;
  QMenu *pmDoNotShow = nullptr;
  QAction *tbMark = nullptr;
  QAction *tbUnMark = nullptr;
  QAction *tbLoadNextLines = nullptr;
  // The sort numbers of the list's columns: |tag| is the column, the sign the direction of
  // its last sort; a column not clicked yet holds its own index.
  std::array<int, kMessageColumnCount> m_columnTags{};
  // The viewed-messages line that pmDoNotShow was opened on.
  QPersistentModelIndex m_menuLine;

  // Commands, toolbar, tray and notifications (TMainFormCommands.cpp).
  void createCommands();
  void createTrayIcon();
  void commandsAtFirstShow();
  void rebuildCheckMenu();
  void rebuildRulesMenu();
  void tbOptionsClick();
  void tbHelpContentClick();
  void tbAboutClick();
  void tbResetToolbarClick();
  void icTrayActivated(QSystemTrayIcon::ActivationReason reason);
  void ShowNewMailNotification();
  void tmBalloonTimer();
  void balloonClick();
  void startFirstCheck();

  QMenu *pmCheck = nullptr;
  QMenu *pmRules = nullptr;
  QMenu *pmHelp = nullptr;
  TToolbarLayout *m_toolbarLayout = nullptr;
  TMailClientLauncher *m_mailClient = nullptr;
  QTimer *tmBalloon = nullptr;
  // (mailbox name, new messages) found by timed checks since the last notification closed.
  QList<QPair<QString, int>> m_newMail;
  // Dialogs hidden with the window when it went to the tray.
  QList<QPointer<QWidget>> m_dialogsInTray;
  QPointer<QDialog> m_syncDialog; // the address book synchronisation's progress
  // The options dialog while it is open; the first-run wizard.
  QPointer<QDialog> m_optionsDialog;
  void openWizard();
  void optionsClosed(int result);
  // After another language was chosen: the texts made from the message table again.
  void languageChanged();
  void showNewsPage();
  QString m_languageAtOptions;
  // When the window last lost the focus: a click on the tray icon may take it away first.
  QElapsedTimer m_sinceDeactivated;
  bool m_inTray = false;
};
