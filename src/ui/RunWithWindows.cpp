#include "ui/RunWithWindows.h"

#include "app/DebugLog.h"
#include "app/ProgramFolders.h"
#include "app/RunMode.h"
#include "app/TProgramEntry.h"
#include "engine/core/TCheckEngine.h"
#include "install/InstallerModule.h"
#include "ui/ProgramIcon.h"
#include "ui/TMainForm.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace
{

int runWithApplication(int argc, char **argv, const QStringList &arguments)
{
  QApplication app(argc, argv);
  NameApplication();
  // Dialogs closing while the main window sits in the tray must not end the program; it ends
  // when the main window closes.
  app.setQuitOnLastWindowClosed(false);
  app.setWindowIcon(ProgramIcon());
  SetDebugLogErrorHandler([](const QString &text, const QString &caption) {
    QMessageBox::warning(nullptr, caption, text);
  });

  // The engine outlives its window: the window's destruction saves what the engine holds.
  std::unique_ptr<TCheckEngine> engine;
  std::unique_ptr<TMainForm> form;
  TEntryHooks hooks;
  hooks.payloadPresent = InstallationPayloadPresent;
  hooks.stopFlag = InstallerStopFlag;
  hooks.uninstallRun = IsUninstallRun;
  hooks.runInstaller = RunInstaller;
  hooks.runUninstall = RunUninstall;
  hooks.runNormal = [&] {
    engine = std::make_unique<TCheckEngine>(ApplicationDataFolder(), TCheckEngine::TUse::Window);
    form = std::make_unique<TMainForm>(*engine, arguments);
    QObject::connect(form.get(), &TMainForm::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    form->showAtStart();
  };
  TProgramEntry entry(arguments, hooks);
  QObject::connect(
      &entry, &TProgramEntry::finished, &app, [&app](int exitCode) { app.exit(exitCode); },
      Qt::QueuedConnection);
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
  engine.reset();
  return exitCode;
}

} // namespace

int RunWithWindows(int argc, char **argv)
{
  const QStringList arguments = ProgramArguments(argc, argv);
  EnableDebugLogFromArguments(arguments);
  return runWithApplication(argc, argv, arguments);
}
