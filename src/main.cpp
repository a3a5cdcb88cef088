#include "app/DebugLog.h"
#include "app/RunMode.h"
#include "app/TProgramEntry.h"
#include "engine/core/THeadlessRun.h"
#include "install/InstallerModule.h"
#include "ui/ProgramIcon.h"
#include "ui/TMainForm.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

#ifdef VANTREL_WITH_JEMALLOC
// jemalloc reads its settings from this when it starts, before main: the memory it takes comes
// in 2 MiB pages where the system allows it (transparent huge pages on request). A check of a
// large mailbox then takes one page fault per 2 MiB of headers instead of one per 4 KiB.
extern "C" {
const char *malloc_conf = "thp:always,metadata_thp:always";
}
#endif

namespace {

// The command line as the entry routine reads it, known before any application object
// exists: whether a display is needed depends on it.
QStringList argumentsOf(int argc, char **argv)
{
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

void nameApplication()
{
  QCoreApplication::setOrganizationName(QStringLiteral("Holmvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
}

int runWithWindows(int argc, char **argv, const QStringList &arguments)
{
  QApplication app(argc, argv);
  nameApplication();
  // Dialogs closing while the main window sits in the tray must not end the program; it ends
  // when the main window closes.
  app.setQuitOnLastWindowClosed(false);
  app.setWindowIcon(ProgramIcon());
  SetDebugLogErrorHandler([](const QString &text, const QString &caption) {
    QMessageBox::warning(nullptr, caption, text);
  });

  std::unique_ptr<TMainForm> form;
  TEntryHooks hooks;
  hooks.payloadPresent = InstallationPayloadPresent;
  hooks.stopFlag = InstallerStopFlag;
  hooks.uninstallRun = IsUninstallRun;
  hooks.runInstaller = RunInstaller;
  hooks.runUninstall = RunUninstall;
  hooks.runNormal = [&] {
    form = std::make_unique<TMainForm>(arguments);
    QObject::connect(form.get(), &TMainForm::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    form->showAtStart();
  };
  TProgramEntry entry(arguments, hooks);
  QObject::connect(&entry, &TProgramEntry::finished, &app,
                   [&app](int exitCode) { app.exit(exitCode); }, Qt::QueuedConnection);
  QObject::connect(&entry, &TProgramEntry::restoreRequested, &app, [&form] {
    if (form)
      form->WmRestore();
  });
  QObject::connect(&entry, &TProgramEntry::closeRequested, &app, [&form] {
    if (form)
      form->close();
  });
  QMetaObject::invokeMethod(&entry, &TProgramEntry::start, Qt::QueuedConnection);
  const int exitCode = app.exec();
  // The window's destruction saves the settings; it must happen while the application lives.
  form.reset();
  return exitCode;
}

} // namespace

int main(int argc, char **argv)
{
  const QStringList arguments = argumentsOf(argc, argv);
  EnableDebugLogFromArguments(arguments);
  // Scripts and tests: the engine alone, with no display and no hand-over to a window.
  if (IsHeadlessCommand(arguments)) {
    QCoreApplication app(argc, argv);
    nameApplication();
    return RunHeadless(arguments);
  }
  if (RunsWithoutDisplay(arguments))
    return 2; // no mode without a window exists yet
  return runWithWindows(argc, argv, arguments);
}
