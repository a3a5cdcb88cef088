#pragma once

#include "install/InstallationSteps.h"

#include <QStringList>

#include <functional>
#include <optional>

class TPayloadExtractor;

// What the program entry asks the installer module, and the installer's and uninstaller's
// steps that need no window. The windows (src/ui/install) drive these.

// True when this executable carries an installation payload.
bool InstallationPayloadPresent();
// True when the installer module decided at start-up that this process must end at once.
bool InstallerStopFlag();
// True when the command line asks to remove the program ("/UnInstall" anywhere on it).
bool IsUninstallRun(const QStringList &arguments);

// The installer's switches. Each argument is split at its first "=" into name and value;
// names are compared with exact case.
struct TInstallSwitches {
  bool Silent = false;        // "/S"
  QString InstallFolder;      // "/instdir=FOLDER"
  QChar Reboot = u'p';        // "/reboot=p|n|f", honoured only with "/S"
  bool RemoveProgram = false; // "/remapp"
  bool HideRunBox = false;    // "/DoNotRunOE"
  // "/hwnd=PATH": the local socket of the copy that started this one with administrator
  // rights, which this copy reports to.
  QString Relay;
  // "/settings=keep|remove": the answer to the settings question of a silent removal given
  // beforehand, so that an unattended removal needs nobody at the screen.
  std::optional<bool> RemoveSettings;
};
TInstallSwitches ReadInstallSwitches(const QStringList &arguments);

// "/remapp" at exit: the program file removes itself when it is a regular file lying directly
// in the temporary folder, as a copy made there to be started elsewhere does. Any other file
// stays, so the switch cannot be turned against an installed program or a file a link points
// to. True when the file was removed.
bool RemoveProgramCopy(const QString &programPath);

// Exit codes of the installer and uninstaller.
enum TInstallExit {
  kInstallOk = 0,
  kInstallUnpackFailed = 1,
  kInstallNeedsRestart = 2,
  kInstallNoRights = 3
};
inline const QString kUnpackProblemText =
    QStringLiteral("Error 1. The installation cannot continue. Unpack problem.");
inline const QString kNoRightsText =
    QStringLiteral("Error 3. The installer do not have enough rights to complete this operation. "
                   "The installation cannot continue. ");

// The copy step: unpacks everything into the folder, registers the removal, creates the
// shortcuts and saves "Install.alg". On failure adds the reason to errorLog and returns false.
bool RunCopyStep(TPayloadExtractor &extractor, const QString &folder,
                 const Installation::TShortcutChoice &choice, const QString &displayTitle,
                 const QString &description, QStringList &errorLog);

// The questions of a removal, answered by message boxes in the program and by scripts in
// tests.
struct TUninstallPrompts {
  std::function<void()> noRights;       // tells the user; not asked when silent
  std::function<bool()> confirmRemoval; // "Do you really want to completely remove ...?"
  std::function<bool()> removeSettings; // asked even when silent, unless answered by a switch
  std::function<void()> removed;        // "... successfully removed"; not shown when silent
  // Runs the removal again with administrator rights (pkexec), adding its error log; returns
  // its exit code. Without it, a folder the user cannot change ends the removal.
  std::function<int(QStringList &errorLog)> elevate;
};
// The removal of the installation in programFolder; the exit code of the process.
int RunUninstallSteps(const QString &programFolder, const TInstallSwitches &switches,
                      const TUninstallPrompts &prompts, QStringList &errorLog);

// Window-free fallbacks of the two runs, for a build without windows.
int RunInstaller(bool closeRunning);
int RunUninstall();
