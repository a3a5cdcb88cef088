// The main window's commands: toolbar and its menus, the tray icon and its menu, the new-mail
// notification, and what the window does at its first show. Everything here starts engine
// commands or dialogs; the checks themselves are the engine's.
#include "ui/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/ProgramFolders.h"
#include "app/Settings.h"
#include "engine/core/TCheckEngine.h"
#include "intl/MessageStrings.h"
#include "platform/Registry.h"
#include "ui/HelpPages.h"
#include "ui/MailClient.h"
#include "ui/NewMailNotice.h"
#include "ui/ProgramIcon.h"
#include "ui/TToolbarLayout.h"
#include "ui/ThemeIcons.h"
#include "ui/about/TdlgAbout.h"
#include "ui/intl/Language.h"
#include "ui/options/TdlgOptions.h"
#include "ui/options/TdlgWizard.h"
#include "ui/sync/TdlgSynchronize.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

namespace
{

// The notification stays this long; the list of new mail behind it is kept a second longer,
// so that mail found while it shows joins it.
constexpr int kNotificationMs = 10000;
constexpr int kNewMailListMs = 11000;

// A click on the tray icon that took the focus from the window arrives within this time; the
// window counts as in front then, and the click sends it to the tray.
constexpr qint64 kTrayClickFocusMs = 1000;

const QString kMailClientButtonAdded = QStringLiteral("MailClientButtonAdded");

QString escapedMenuText(QString text)
{
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void TMainForm::createCommands()
{
  const QList<QPair<QAction *, const char *>> icons = {{ui->tbCheck, "mail-send-receive"},
                                                       {ui->tbEraseMarked, "edit-delete"},
                                                       {ui->tbOptions, "preferences-system"},
                                                       {ui->tbRules, "document-properties"},
                                                       {ui->tbEditRules, "document-properties"},
                                                       {ui->tbRunMailClient, "mail-message-new"},
                                                       {ui->tbCancel, "process-stop"},
                                                       {ui->tbClose, "application-exit"},
                                                       {ui->tbHelp, "help-browser"},
                                                       {ui->tbHelpContent, "help-contents"},
                                                       {ui->tbAbout, "help-about"}};
  for (const auto &[action, name] : icons)
    action->setIcon(ThemeIcon(QLatin1String(name)));
  // Shortcuts work whichever buttons the user keeps on the toolbar.
  addActions({ui->tbCheck, ui->tbEraseMarked, ui->tbOptions, ui->tbCancel, ui->tbClose,
              ui->tbHelpContent});

  pmCheck = new QMenu(this);
  pmCheck->setObjectName(QStringLiteral("pmCheck"));
  pmRules = new QMenu(this);
  pmRules->setObjectName(QStringLiteral("pmRules"));
  // Built when it opens: the quick rule commands are shared with the message list's menu.
  connect(pmRules, &QMenu::aboutToShow, this, &TMainForm::rebuildRulesMenu);
  pmHelp = new QMenu(this);
  pmHelp->setObjectName(QStringLiteral("pmHelp"));
  pmHelp->addAction(ui->tbHelpContent);
  pmHelp->addSeparator();
  pmHelp->addAction(ui->tbAbout);

  m_toolbarLayout = new TToolbarLayout(ui->Toolbar);
  m_toolbarLayout->SetButtonMenu(ui->tbCheck, pmCheck, QToolButton::MenuButtonPopup);
  m_toolbarLayout->SetButtonMenu(ui->tbRules, pmRules, QToolButton::MenuButtonPopup);
  m_toolbarLayout->SetButtonMenu(ui->tbHelp, pmHelp, QToolButton::InstantPopup);
  connect(m_toolbarLayout, &TToolbarLayout::ResetRequested, this, &TMainForm::tbResetToolbarClick);

  m_mailClient = new TMailClientLauncher(this);
  connect(ui->tbOptions, &QAction::triggered, this, &TMainForm::tbOptionsClick);
  connect(ui->tbRules, &QAction::triggered, this, &TMainForm::openRules);
  connect(ui->tbEditRules, &QAction::triggered, this, &TMainForm::openRules);
  connect(ui->tbRunMailClient, &QAction::triggered, m_mailClient, &TMailClientLauncher::Run);
  connect(ui->tbHelpContent, &QAction::triggered, this, &TMainForm::tbHelpContentClick);
  connect(ui->tbAbout, &QAction::triggered, this, &TMainForm::tbAboutClick);
  connect(ui->tbClose, &QAction::triggered, this, &QWidget::close);

  tmBalloon = new QTimer(this);
  tmBalloon->setObjectName(QStringLiteral("tmBalloon"));
  tmBalloon->setSingleShot(true);
  connect(tmBalloon, &QTimer::timeout, this, &TMainForm::tmBalloonTimer);
  connect(&m_engine, &TCheckEngine::NewMail, this, &TMainForm::ShowNewMailNotification);
  connect(&m_engine, &TCheckEngine::OpenMailboxOptionsRequested, this,
          [this] { OpenOptions(TdlgOptions::pgMailBoxes); });
  // A scheduled address book synchronisation shows its progress in a window of its own.
  connect(&m_engine, &TCheckEngine::AddressBookSyncStarted, this, [this](bool startFlag) {
    if (!m_syncDialog)
      m_syncDialog = new TdlgSynchronize(m_engine, startFlag, this);
    m_syncDialog->show();
  });
  createTrayIcon();
}

void TMainForm::createTrayIcon()
{
  pmTray = new QMenu(this);
  pmTray->setObjectName(QStringLiteral("pmTray"));
  pmTray->addAction(ui->tbCheck);
  pmTray->addAction(ui->tbOptions);
  pmTray->addSeparator();
  pmTray->addAction(ui->tbClose);
  m_tray = new QSystemTrayIcon(ProgramIcon(), this);
  m_tray->setObjectName(QStringLiteral("icTray"));
  m_tray->setToolTip(QStringLiteral("Holmvane Vantrel"));
  m_tray->setContextMenu(pmTray);
  connect(m_tray, &QSystemTrayIcon::activated, this, &TMainForm::icTrayActivated);
  connect(m_tray, &QSystemTrayIcon::messageClicked, this, &TMainForm::balloonClick);
  m_tray->show();
}

void TMainForm::commandsAtFirstShow()
{
  m_toolbarLayout->Restore();
  // The toolbar of an older layout may lack the mail client button: once, the designed
  // layout comes back.
  Registry registry;
  if (registry.readNumber(kMailClientButtonAdded) != 1) {
    m_toolbarLayout->Reset();
    registry.writeNumber(kMailClientButtonAdded, 1);
    registry.sync();
  }
  rebuildCheckMenu();
  // A synchronisation at start is followed by the first check when it ends.
  const bool syncing = m_engine.SyncAddressBookAtStart();
  if (m_engine.AccountNames().isEmpty())
    QMetaObject::invokeMethod(this, &TMainForm::openWizard, Qt::QueuedConnection);
  else if (Settings().CheckOnStart && !syncing)
    QMetaObject::invokeMethod(this, &TMainForm::startFirstCheck, Qt::QueuedConnection);
}

void TMainForm::startFirstCheck()
{
  if (!m_engine.AccountNames().isEmpty())
    m_engine.CheckAll();
}

void TMainForm::rebuildCheckMenu()
{
  pmCheck->clear();
  const QStringList names = m_engine.AccountNames();
  for (int i = 0; i < names.size(); ++i) {
    QAction *account = pmCheck->addAction(escapedMenuText(names.at(i)));
    if (m_engine.AccountChecksWithAll(i))
      account->setIcon(ThemeIcon(QStringLiteral("emblem-default")));
    // The engine brings the window back from the tray for a check it starts.
    connect(account, &QAction::triggered, &m_engine, [this, i] { m_engine.CheckAccount(i); });
  }
}

void TMainForm::rebuildRulesMenu()
{
  // The quick rule commands are the message list's own actions (they act on its selection).
  pmRules->clear();
  pmRules->addAction(ui->tbEditRules);
  pmRules->addSeparator();
  for (const char *name : {"tbMarkSender", "tbMarkSubject", "tbAddSender", "tbAddSubject"})
    if (auto *action = findChild<QAction *>(QLatin1String(name)))
      pmRules->addAction(action);
}

void TMainForm::tbOptionsClick()
{
  OpenOptions(0);
}

void TMainForm::OpenOptions(int page)
{
  if (m_optionsDialog)
    return;
  auto *dialog = new TdlgOptions(m_engine, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  m_optionsDialog = dialog;
  m_languageAtOptions = Settings().CurrentLanguage;
  connect(dialog, &TdlgOptions::AccountsChanged, this, &TMainForm::rebuildCheckMenu);
  // The timed checks wait while their settings are edited.
  m_engine.PauseCheckTimer();
  dialog->ShowPage(page);
  connect(dialog, &QDialog::finished, this, &TMainForm::optionsClosed);
  dialog->open();
}

void TMainForm::optionsClosed(int result)
{
  m_optionsDialog = nullptr; // it goes later; Options may open a new one at once
  if (result == QDialog::Accepted) {
    SaveSettings(true);
    m_engine.SaveAccounts();
    rebuildCheckMenu();
    ApplyListFont();
    applyShowLog();
  }
  // The language switches as soon as it is picked, so even a cancelled dialog may leave
  // another one in force.
  if (Settings().CurrentLanguage != m_languageAtOptions)
    languageChanged();
  // The timer runs again as "AutoCheck" now says; had it not run for a check in progress,
  // it starts when that check ends, as it would have anyway.
  m_engine.ResumeCheckTimer();
}

void TMainForm::languageChanged()
{
  LoadLanguageFile(QDir(LanguageFolder()).filePath(Settings().CurrentLanguage));
  refreshStatusBar();
  refreshLoadNextLinesCaption();
  rebuildCheckMenu();
  showNewsPage();
  ui->lvMessageList->viewport()->update();
}

void TMainForm::openWizard()
{
  auto *wizard = new TdlgWizard(m_engine, this);
  wizard->setAttribute(Qt::WA_DeleteOnClose);
  wizard->setWindowModality(Qt::ApplicationModal);
  connect(wizard, &QDialog::finished, this, [this] {
    rebuildCheckMenu();
    // A new user's first account is checked at once, as every later start would do.
    if (!m_engine.AccountNames().isEmpty() && Settings().CheckOnStart)
      startFirstCheck();
  });
  wizard->open();
}

void TMainForm::tbHelpContentClick()
{
  OpenHelpTopic(this);
}

void TMainForm::tbAboutClick()
{
  TdlgAbout about(this);
  about.exec();
}

void TMainForm::tbResetToolbarClick()
{
  QString question = MessageString(msgResetToolbarQuestion);
  question.replace(QStringLiteral("%s"), ui->Toolbar->windowTitle());
  if (QMessageBox::question(this, QStringLiteral("Vantrel"), question,
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
    m_toolbarLayout->Reset();
}

QMenu *TMainForm::createPopupMenu()
{
  return m_toolbarLayout->CreateMenu(this);
}

// --- tray ---

void TMainForm::changeEvent(QEvent *event)
{
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow())
    m_sinceDeactivated.start();
  // Minimising sends the window to the tray, after the window system has finished with it.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && !m_inTray &&
      QSystemTrayIcon::isSystemTrayAvailable())
    QMetaObject::invokeMethod(this, &TMainForm::MinimizeToTray, Qt::QueuedConnection);
}

void TMainForm::MinimizeToTray()
{
  if (m_inTray)
    return;
  // Without a tray the window would be out of reach: it stays on the task bar.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    showMinimized();
    return;
  }
  m_dialogsInTray.clear();
  for (QWidget *widget : QApplication::topLevelWidgets()) {
    if (widget != this && widget->isVisible() && qobject_cast<QDialog *>(widget)) {
      m_dialogsInTray.append(widget);
      widget->hide();
    }
  }
  hide();
  m_inTray = true;
}

void TMainForm::WmRestore()
{
  if (m_inTray) {
    m_inTray = false;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    for (const QPointer<QWidget> &dialog : std::exchange(m_dialogsInTray, {}))
      if (dialog)
        dialog->show();
  } else if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
  // The foremost window gets the focus: the last dialog open, else the main window.
  if (QWidget *modal = QApplication::activeModalWidget()) {
    modal->raise();
    modal->activateWindow();
  }
}

void TMainForm::icTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
  if (reason != QSystemTrayIcon::Trigger)
    return;
  if (m_inTray || isHidden()) {
    WmRestore();
  } else if (!isActiveWindow() &&
             !(m_sinceDeactivated.isValid() && m_sinceDeactivated.elapsed() < kTrayClickFocusMs)) {
    // Shown but behind other windows: to the front first, to the tray on the next click.
    raise();
    activateWindow();
  } else {
    MinimizeToTray();
  }
}

void TMainForm::ShowNewMailNotification()
{
  tmBalloon->stop();
  tmBalloon->setInterval(kNewMailListMs);
  m_newMail += m_engine.TakeNewMailNotices();
  if (!m_newMail.isEmpty()) {
    const TNewMailNotice notice = NewMailNotice(m_newMail);
    m_tray->setToolTip(notice.TrayHint);
    m_tray->showMessage(notice.Title, notice.Text, ProgramIcon(), kNotificationMs);
  }
  tmBalloon->start();
}

void TMainForm::tmBalloonTimer()
{
  m_newMail.clear();
}

void TMainForm::balloonClick()
{
  refreshCommandStates();
  WmRestore();
}
