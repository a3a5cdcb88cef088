#include "install/TElevatedInstall.h"

#include "install/InstallerModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <sys/vfs.h>

namespace
{
// pkexec's own exit codes when the program never ran.
constexpr int kPkexecRefused = 126;
constexpr int kPkexecFailed = 127;

// Root cannot read a user's FUSE mount (the desktop's network folders) unless it was mounted
// for all, and a network share may map root to nobody.
bool OnSharedOrUserMount(const QString &path)
{
  struct statfs info = {};
  if (::statfs(QFile::encodeName(path).constData(), &info) != 0)
    return false;
  switch (static_cast<unsigned long>(info.f_type)) {
  case 0x65735546UL: // FUSE
  case 0x6969UL:     // NFS
  case 0x517BUL:     // SMB
  case 0xFF534D42UL: // CIFS
  case 0xFE534D42UL: // SMB2
  case 0x01021997UL: // 9P
    return true;
  default:
    return false;
  }
}
} // namespace

TElevatedInstall::TElevatedInstall(QObject *parent)
    : QObject(parent), m_socketFolder(QDir::tempPath() + QStringLiteral("/vantrel-relay-XXXXXX"))
{
  connect(&m_server, &QLocalServer::newConnection, this, &TElevatedInstall::onNewConnection);
  connect(&m_process, &QProcess::finished, this, &TElevatedInstall::onProcessFinished);
  m_process.setProcessChannelMode(QProcess::ForwardedChannels);
}

TElevatedInstall::~TElevatedInstall()
{
  // pkexec runs as root: it cannot be ended from here, only left to finish on its own.
  if (m_process.state() != QProcess::NotRunning)
    m_process.waitForFinished(-1);
}

QStringList ElevatedArguments(const QString &program, const QStringList &arguments,
                              const QString &relay, const QString &folder)
{
  QStringList result{program, QStringLiteral("-platform"), QStringLiteral("offscreen"),
                     QStringLiteral("/hwnd=") + relay};
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString name = arguments.at(i).section(QLatin1Char('='), 0, 0);
    if (name != QLatin1String("/hwnd") && name != QLatin1String("/instdir") &&
        name != QLatin1String("/S"))
      result.append(arguments.at(i));
  }
  result << QStringLiteral("/instdir=") + folder << QStringLiteral("/S");
  return result;
}

void TElevatedInstall::start(const QString &program, const QStringList &arguments,
                             const QString &folder)
{
  launch(program, [&](const QString &started, const QString &relay) {
    return ElevatedArguments(started, arguments, relay, folder);
  });
}

void TElevatedInstall::startRemoval(const QString &program)
{
  launch(program, [](const QString &started, const QString &relay) {
    return QStringList{started,
                       QStringLiteral("-platform"),
                       QStringLiteral("offscreen"),
                       QStringLiteral("/hwnd=") + relay,
                       QStringLiteral("/UnInstall"),
                       QStringLiteral("/S"),
                       QStringLiteral("/settings=keep")};
  });
}

void TElevatedInstall::launch(const QString &program, const TArguments &arguments)
{
  const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
  if (pkexec.isEmpty()) {
    finish(kInstallNoRights,
           QStringLiteral("The folder needs administrator rights, and pkexec, which asks for "
                          "them, is not installed (Debian package \"pkexec\")."));
    return;
  }
  // The socket lies in a folder that only this user can enter; root reaches it all the same.
  const QString relay = m_socketFolder.filePath(QStringLiteral("relay"));
  if (!m_socketFolder.isValid() || !m_server.listen(relay)) {
    finish(
        kInstallNoRights,
        QStringLiteral("Cannot listen for the elevated installer: %1").arg(m_server.errorString()));
    return;
  }
  m_process.start(pkexec, arguments(startedProgram(program), relay));
  if (!m_process.waitForStarted())
    finish(kInstallNoRights,
           QStringLiteral("Cannot start pkexec: %1").arg(m_process.errorString()));
}

// A program file on a mount that root may not read is started from a copy in our private
// folder, which goes with the folder; when the copy cannot be made, the file itself is tried.
QString TElevatedInstall::startedProgram(const QString &program)
{
  if (!OnSharedOrUserMount(program))
    return program;
  const QString copy = m_socketFolder.filePath(QFileInfo(program).fileName());
  if (!QFile::copy(program, copy))
    return program;
  QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return copy;
}

void TElevatedInstall::onNewConnection()
{
  while (QLocalSocket *socket = m_server.nextPendingConnection()) {
    // One elevated copy reports; a second caller is not heard.
    if (m_client) {
      socket->deleteLater();
      continue;
    }
    m_client = socket;
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, &TElevatedInstall::onReadyRead);
    connect(socket, &QLocalSocket::disconnected, this, &TElevatedInstall::finishWhenQuiet);
    onReadyRead();
  }
}

void TElevatedInstall::onReadyRead()
{
  if (!m_client)
    return;
  m_pending += m_client->readAll();
  qsizetype end = 0;
  while ((end = m_pending.indexOf('\n')) >= 0) {
    const QString line = QString::fromUtf8(m_pending.left(end));
    m_pending.remove(0, end + 1);
    const QString kind = line.section(QLatin1Char(' '), 0, 0);
    const QString text = line.mid(kind.size() + 1);
    if (kind == QLatin1String("hello"))
      m_announced = true;
    else if (kind == QLatin1String("file"))
      Q_EMIT fileText(text);
    else if (kind == QLatin1String("progress"))
      Q_EMIT progress(qBound(0, text.toInt(), 1000));
    else if (kind == QLatin1String("error"))
      m_errorLog.append(text);
    else if (kind == QLatin1String("done"))
      m_reportedCode = text.toInt();
  }
}

void TElevatedInstall::onProcessFinished(int exitCode, QProcess::ExitStatus status)
{
  m_processEnded = true;
  m_processCode = exitCode;
  m_processStatus = status;
  // A copy that connected and ended at once may still wait to be taken.
  onNewConnection();
  finishWhenQuiet();
}

// The outcome is known once pkexec has ended and the copy's last reports are read.
void TElevatedInstall::finishWhenQuiet()
{
  if (!m_processEnded)
    return;
  if (m_client) {
    onReadyRead();
    if (m_client->state() != QLocalSocket::UnconnectedState)
      return; // its disconnected() brings us back
  }
  if (m_reportedCode)
    finish(*m_reportedCode, {});
  else if (m_processStatus != QProcess::NormalExit)
    finish(kInstallUnpackFailed, QStringLiteral("The installer with administrator rights ended "
                                                "unexpectedly."));
  else if (!m_announced && m_processCode == kPkexecRefused)
    finish(kInstallNoRights, QStringLiteral("Administrator rights were not granted."));
  else if (!m_announced && m_processCode == kPkexecFailed)
    finish(kInstallNoRights, QStringLiteral("Administrator rights could not be obtained: pkexec "
                                            "could not authenticate or start the installer."));
  else
    finish(m_processCode, m_announced ? QString()
                                      : QStringLiteral("The installer with administrator rights "
                                                       "did not report (exit code %1).")
                                            .arg(m_processCode));
}

void TElevatedInstall::finish(int exitCode, const QString &problem)
{
  if (m_finished)
    return;
  m_finished = true;
  m_server.close();
  // Whoever started us connects to finished() after start() returns.
  QTimer::singleShot(0, this,
                     [this, exitCode, problem] { Q_EMIT finished(exitCode, m_errorLog, problem); });
}
