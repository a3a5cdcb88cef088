/*
 * Finds the folders the program reads and writes, creates files and folders restricted to the
 * current user, and builds the version texts. The language lookup starts from the executable's
 * folder, while the data folder comes from a stored setting that is filled in on first use. The
 * creating functions set the mode explicitly, because the umask or an earlier creation can leave a
 * different one, and report failure through their return value.
 */
#include "app/ProgramFolders.h"

#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString ProgramFolder()
{
  if (QCoreApplication::instance())
    return QCoreApplication::applicationDirPath();
  // applicationDirPath needs an application object. Without one the link is resolved and its last
  // part cut, so /opt/x/bin/prog gives /opt/x/bin.
  return QFileInfo(QStringLiteral("/proc/self/exe"))
      .canonicalFilePath()
      .section(QLatin1Char('/'), 0, -2);
}

QString LanguageFolder()
{
  const QString program = ProgramFolder();
  const QStringList pattern = {QStringLiteral("vt_*.int")};
  if (!QDir(program).entryList(pattern, QDir::Files).isEmpty())
    return program;
  const QString installed = QDir(program).filePath(QStringLiteral("../share/vantrel/lang"));
  if (!QDir(installed).entryList(pattern, QDir::Files).isEmpty())
    return QDir(installed).canonicalPath();
  return program;
}

QString ApplicationDataFolder()
{
  Registry registry;
  const QString stored = registry.readString(QStringLiteral("AppDataPath"));
  if (!stored.isEmpty())
    return stored;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  folder += QStringLiteral("Holmvane/Vantrel/");
  registry.writeString(QStringLiteral("AppDataPath"), folder);
  registry.sync();
  return folder;
}

bool MakePrivateFolder(const QString &path)
{
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString folder;
  for (const QString &part : parts) {
    folder += QLatin1Char('/') + part;
    const QByteArray local = QFile::encodeName(folder);
    // mkdir applies the umask; the chmod that follows a creation does not.
    if (::mkdir(local.constData(), 0700) == 0)
      ::chmod(local.constData(), 0700);
    else if (errno != EEXIST)
      return false;
  }
  // mkdir reports EEXIST for a plain file too, so the type is tested here. Parents that existed
  // keep their mode.
  return QFileInfo(absolute).isDir() && ::chmod(QFile::encodeName(absolute).constData(), 0700) == 0;
}

bool MakePrivateFile(const QString &path)
{
  const QByteArray local = QFile::encodeName(path);
  // Without O_TRUNC an existing file keeps its contents; O_NOFOLLOW makes the call fail when the
  // last path part is a symbolic link.
  const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  const bool done = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return done;
}

QString VersionText()
{
  return QString::number(VANTREL_VERSION_MAJOR) + QLatin1Char('.') +
         QString::number(VANTREL_VERSION_MINOR);
}

// The version comment is empty in this build; the blank before it stays so that titles look
// the same wherever the comment is set.
QString ProgramTitleText()
{
  return QStringLiteral("Vantrel ") + VersionText() + QLatin1Char(' ');
}

QString MainWindowCaption()
{
  return QStringLiteral("Holmvane Vantrel ") + VersionText();
}
