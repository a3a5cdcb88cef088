#pragma once

#include "app/RunMode.h"

#include <QObject>
#include <QStringList>

#include <functional>

class TInstanceServer;
class TOtherInstance;

// What the entry routine asks of the parts it does not own: the installer module, the
// language files and the window layer. Hooks left empty do nothing (and find nothing).
struct TEntryHooks {
  std::function<bool()> payloadPresent;
  std::function<bool()> stopFlag;
  std::function<bool(const QStringList &arguments)> uninstallRun;
  std::function<void(const QString &languageFile)> loadLanguage;
  std::function<int(bool closeRunning)> runInstaller;
  std::function<int()> runUninstall;
  // Creates the main window. The process then runs until the window layer quits.
  std::function<void()> runNormal;
};

// The program's entry routine: decides the role of this process and starts it. It runs on
// the event loop (the search for a running instance is a socket exchange) and reports the
// end of the process through finished(); a normal run does not finish here.
class TProgramEntry : public QObject
{
  Q_OBJECT
public:
  TProgramEntry(const QStringList &arguments, TEntryHooks hooks, QObject *parent = nullptr);
  ~TProgramEntry() override;

  void start();
  TRunMode runMode() const { return m_mode; }
  // Listens for later starts once this process runs normally; null before.
  TInstanceServer *instanceServer() const { return m_server; }

Q_SIGNALS:
  void finished(int exitCode);
  // A later start asked this instance to come to the front or to close.
  void restoreRequested();
  void closeRequested();

private:
  void onOtherInstanceFound(bool running);
  void loadStrings();
  void startMode();
  void startNormal();
  void finish(int exitCode);

  QStringList m_arguments;
  TEntryHooks m_hooks;
  TOtherInstance *m_other;
  TInstanceServer *m_server = nullptr;
  TRunModeFacts m_facts;
  TRunMode m_mode = TRunMode::Normal;
};
