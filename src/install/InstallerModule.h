#pragma once

#include <QStringList>

// What the program entry asks the installer module. This build carries no installation
// payload yet, so it is never an installer; the answers below are the ones for a program
// that was installed by other means.

// True when this executable carries an installation payload.
bool InstallationPayloadPresent();
// True when the installer module decided at start-up that this process must end at once.
bool InstallerStopFlag();
// True when the command line asks to remove the program ("/UnInstall" anywhere on it).
bool IsUninstallRun(const QStringList &arguments);

// The installer window's run; the exit code of the process.
int RunInstaller(bool closeRunning);
// The removal sequence; the exit code of the process.
int RunUninstall();
