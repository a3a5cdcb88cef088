#pragma once

#include "install/InstallerModule.h"
#include "install/Payload.h"
#include "install/TElevatedInstall.h"
#include "install/TRelayReporter.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace Ui
{
class dlgInstall;
}

// The installer window: a wizard over the pages below, driven by Next and Back, or by a
// timer that presses Next on every page when the run is silent ("/S"). The work itself is
// done by the installer module; this window only shows it.
class TdlgInstall : public QDialog
{
  Q_OBJECT

public:
  // Pages of the notebook, in their order.
  enum TPage { pgDefault, pgLicense, pgFolder, pgReady, pgCopy, pgBrowsers, pgFinish, pgHidden };

  TdlgInstall(const QString &programPath, const Payload::TLocation &location,
              const TInstallSwitches &switches, QWidget *parent = nullptr);
  ~TdlgInstall() override;

  int ExitCode() const { return m_exitCode; }
  QStringList ErrorLog() const { return m_errorLog; }
  QString InstallFolder() const;
  TPage CurrentPage() const;
  // A text of the hidden page with "%s" filled in.
  QString Text(const char *labelName) const;

public Q_SLOTS:
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void FirstShow();
  void cbLanguagesChange(int index);
  void btnNextClick();
  void btnBackClick();
  void btnBrowseClick();
  void rbAcceptClick();
  void btnPrintClick();
  void StartElevatedCopy();
  void ElevatedCopyFinished(int exitCode, const QStringList &errorLog, const QString &problem);
  Installation::TShortcutChoice ShortcutChoice() const;
  void GoToPage(TPage page);
  void ArriveOnCopyPage();
  void FillTitleTexts();
  void UpdateButtons();

  std::unique_ptr<Ui::dlgInstall> ui;
  QString m_programPath;
  Payload::TLocation m_location;
  TInstallSwitches m_switches;
  QTemporaryDir m_languageFolder;
  QTimer m_pageTimer;
  QString m_folder;
  QString m_licenseText;
  bool m_shown = false;
  bool m_failed = false;
  bool m_finished = false;
  // The copy with administrator rights is installing; this window waits for its outcome.
  bool m_elevating = false;
  std::unique_ptr<TElevatedInstall> m_elevated;
  // Reports to the copy that started this one with "/hwnd" (none otherwise).
  std::unique_ptr<TRelayReporter> m_reporter;
  int m_exitCode = kInstallOk;
  QStringList m_errorLog;
  // Texts as the form holds them, before "%s" is filled in.
  QHash<QObject *, QString> m_templates;
};

// The hooks the program entry calls in installer and removal mode.
int RunInstallerWindow(bool closeRunning);
int RunUninstallWithPrompts();
