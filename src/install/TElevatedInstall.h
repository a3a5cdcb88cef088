#pragma once

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>

class QLocalSocket;

// The installer started again with administrator rights, for a folder the user cannot write.
// pkexec runs the program file with "/hwnd=" naming a local socket of ours, the arguments this
// run was started with, and the chosen folder; the elevated copy installs without a window
// and reports over the socket (TRelayReporter). Its exit code, the one pkexec passes on, ends
// this run too.
class TElevatedInstall : public QObject
{
  Q_OBJECT

public:
  explicit TElevatedInstall(QObject *parent = nullptr);
  ~TElevatedInstall() override;

  // arguments are this run's own, the program name first. finished() follows in every case.
  void start(const QString &program, const QStringList &arguments, const QString &folder);
  // The removal of the installation whose program file this is: the copy with rights removes
  // what its installation log names, silently and keeping the settings, which are the
  // user's and removed with the user's rights.
  void startRemoval(const QString &program);

Q_SIGNALS:
  void fileText(const QString &text);
  void progress(int perMille);
  // problem says why no elevated copy could install (pkexec missing, rights refused); it is
  // empty when the copy ran, whatever its outcome.
  void finished(int exitCode, const QStringList &errorLog, const QString &problem);

private:
  using TArguments = std::function<QStringList(const QString &program, const QString &relay)>;
  void launch(const QString &program, const TArguments &arguments);
  QString startedProgram(const QString &program);
  void onNewConnection();
  void onReadyRead();
  void onProcessFinished(int exitCode, QProcess::ExitStatus status);
  void finishWhenQuiet();
  void finish(int exitCode, const QString &problem);

  QTemporaryDir m_socketFolder;
  QLocalServer m_server;
  QPointer<QLocalSocket> m_client;
  QProcess m_process;
  QByteArray m_pending;
  bool m_announced = false;
  bool m_processEnded = false;
  int m_processCode = 0;
  QProcess::ExitStatus m_processStatus = QProcess::NormalExit;
  std::optional<int> m_reportedCode;
  QStringList m_errorLog;
  bool m_finished = false;
};

// pkexec's arguments after its own: the program, "-platform offscreen" (pkexec passes no
// display on), "/hwnd=RELAY", this run's arguments less those the elevated run sets itself,
// the folder and "/S".
QStringList ElevatedArguments(const QString &program, const QStringList &arguments,
                              const QString &relay, const QString &folder);
