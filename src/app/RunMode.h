#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The roles one process can take, decided before any window exists.
enum class TRunMode {
  HandOver,  // another instance runs: ask it to come to the front, then end
  Installer, // this executable carries an installation payload
  Uninstall, // started to remove the program
  Normal,    // the main window
  Stopped,   // the installer module asked this process to end at once
};

// What the entry routine has found out when it decides.
struct TRunModeFacts {
  QString firstArgument;
  bool otherInstance = false;
  bool payloadPresent = false;
  bool uninstallRun = false;
  bool stopFlag = false;
};

TRunMode DecideRunMode(const TRunModeFacts &facts);

// An installer replaces the program files, so a running instance must close first; a second
// start with "/UnInstall" first never talks to the running instance here.
bool ShouldCloseRunningInstance(const TRunModeFacts &facts);

// The argument as the program reads it: empty when there is none (arguments[0] is the
// program itself).
QString FirstArgument(const QStringList &arguments);

// Whether the window system can be reached, judged before a QApplication exists (Qt ends the
// process when it finds no display). The platform is the one given by "-platform" on the
// command line or by QT_QPA_PLATFORM, else the desktop's X11 or Wayland display. When there
// is none, reason says so in one line.
bool WindowDisplayAvailable(const QStringList &arguments, const QProcessEnvironment &environment,
                            QString *reason = nullptr);

// The command line as the entry routine reads it, known before any application object
// exists: whether a display is needed depends on it.
QStringList ProgramArguments(int argc, char **argv);

// The organization and application names the settings and folders are found under; set right
// after the application object is made.
void NameApplication();
