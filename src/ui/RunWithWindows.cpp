#include "ui/RunWithWindows.h"

#include "app/DebugLog.h"
#include "app/ProgramFolders.h"
#include "app/RunMode.h"
#include "app/TProgramEntry.h"
#include "engine/core/TCheckEngine.h"
#include "install/InstallerModule.h"
#include "ui/ProgramIcon.h"
#include "ui/TMainForm.h"
#include "ui/install/TdlgInstall.h"
#include "ui/intl/Language.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Qt ends the process (qFatal, then abort) when no platform plugin can reach its display,
// for instance when DISPLAY names a server that is not running. While the application object
// is made, the platform layer's messages are held back: if it fails, the process ends with
// one line saying why and exit status 1; if it works, they go out as they would have.
class TPlatformStartGuard
{
public:
  TPlatformStartGuard()
  {
    s_installed = true;
    s_previous = qInstallMessageHandler(&TPlatformStartGuard::Handle);
  }
  ~TPlatformStartGuard() { Release(); }
  TPlatformStartGuard(const TPlatformStartGuard &) = delete;
  TPlatformStartGuard &operator=(const TPlatformStartGuard &) = delete;

  void Release()
  {
    if (!s_installed)
      return;
    s_installed = false;
    qInstallMessageHandler(s_previous);
    for (const THeld &held : std::exchange(s_held, {}))
      qt_message_output(
          held.Type, QMessageLogContext(nullptr, 0, nullptr, held.Category.constData()), held.Text);
  }

private:
  struct THeld {
    QtMsgType Type;
    QByteArray Category;
    QString Text;
  };

  static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
  {
    if (type != QtFatalMsg) {
      s_held.append({type, QByteArray(context.category), text});
      return;
    }
    // The platform layer's own finding ("could not connect to display :1") says more than
    // the general failure that follows it.
    QString reason = text.section(QLatin1Char('\n'), 0, 0);
    for (const THeld &held : std::as_const(s_held))
      if (held.Category.startsWith("qt.qpa.") && held.Type == QtWarningMsg) {
        reason = held.Text;
        break;
      }
    std::fprintf(stderr, "vantrel: cannot show the window: %s\n",
                 reason.simplified().toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
  }

  static inline QtMessageHandler s_previous = nullptr;
  static inline bool s_installed = false;
  static inline QList<THeld> s_held;
};

// SIGTERM (a logout, a service manager, kill) and SIGINT end the program as Exit does. A
// signal handler may do almost nothing, so it writes a byte to a socket that the event loop
// watches, and the window is closed from there.
class TTerminationSignals
{
public:
  explicit TTerminationSignals(std::function<void()> onSignal)
  {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_fds) != 0)
      return;
    m_notifier = std::make_unique<QSocketNotifier>(s_fds[1], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [onSignal = std::move(onSignal)] {
                       char byte = 0;
                       if (::read(s_fds[1], &byte, 1) == 1)
                         onSignal();
                     });
    struct sigaction action = {};
    action.sa_handler = &TTerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
  }

  ~TTerminationSignals()
  {
    if (!m_notifier)
      return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    m_notifier.reset();
    ::close(s_fds[0]);
    ::close(s_fds[1]);
  }

  TTerminationSignals(const TTerminationSignals &) = delete;
  TTerminationSignals &operator=(const TTerminationSignals &) = delete;

private:
  static void handle(int)
  {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_fds[0], &byte, 1);
  }

  static inline int s_fds[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> m_notifier;
};

int runWithApplication(int argc, char **argv, const QStringList &arguments)
{
  TPlatformStartGuard platformGuard;
  QApplication app(argc, argv);
  platformGuard.Release();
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
  hooks.runInstaller = RunInstallerWindow;
  hooks.runUninstall = RunUninstallWithPrompts;
  hooks.loadLanguage = [](const QString &file) {
    LoadLanguageFile(QDir(LanguageFolder()).filePath(file));
  };
  hooks.runNormal = [&] {
    engine = std::make_unique<TCheckEngine>(ApplicationDataFolder(), TCheckEngine::TUse::Window);
    form = std::make_unique<TMainForm>(*engine, arguments);
    QObject::connect(form.get(), &TMainForm::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    form->showAtStart();
  };
  ApplyLanguageToNewWindows();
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
  // The session manager's request to end, and a termination signal, close the window as
  // Exit does: settings and layout saved, tables closed (accounts are stored when changed).
  const auto closeWindow = [&form] {
    if (form)
      form->close();
  };
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, closeWindow,
                   Qt::DirectConnection);
  // Before the window exists there is nothing to save: the program just ends.
  TTerminationSignals terminationSignals([&form, &app] {
    if (form)
      form->close();
    else
      app.exit(1);
  });
  QMetaObject::invokeMethod(&entry, &TProgramEntry::start, Qt::QueuedConnection);
  const int exitCode = app.exec();
  // The window's destruction saves the settings; it must happen while the application lives.
  form.reset();
  engine.reset();
  if (ReadInstallSwitches(arguments).RemoveProgram)
    RemoveProgramCopy(QCoreApplication::applicationFilePath());
  return exitCode;
}

} // namespace

int RunWithWindows(int argc, char **argv)
{
  const QStringList arguments = ProgramArguments(argc, argv);
  EnableDebugLogFromArguments(arguments);
  return runWithApplication(argc, argv, arguments);
}
