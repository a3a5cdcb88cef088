/*
 * Creates what an installation needs besides its program files (desktop entries, link files, the
 * uninstall registration) and later removes it again by means of a log. Creating functions add
 * what they made to a list, SaveInstallationLog writes it one entry per line, and
 * WorkThroughInstallLog reads it back, telling the kind of an entry by its form alone: the
 * registry prefix, a trailing slash for a folder, anything else a file. SystemWide decides both
 * the registry scope and the menu location, so the two agree for a given folder.
 */
#include "install/InstallationSteps.h"

#include "app/ProgramFolders.h"
#include "app/StartupShortcut.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <unistd.h>

namespace Installation
{
namespace
{
const QString kUninstallGroup = QStringLiteral("Uninstall/") + kProgramTitle;
const QString kWebSite = QStringLiteral("https://www.holmvane.example/");
const QString kSupport = QStringLiteral("support@holmvane.example");

bool WriteFile(const QString &path, const QString &text)
{
  // Creates missing parent folders, so the menu group comes into being with its first entry.
  // QSaveFile replaces the target only in commit(), which also reports an earlier write error, so
  // a failed write leaves an existing file as it was.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  file.write(text.toUtf8());
  return file.commit();
}

QString LinkEntry(const QString &name, const QString &url)
{
  // The values are passed in one arg() call on purpose: chained calls would take the "%20" in an
  // already inserted mailto address for a place marker.
  return QStringLiteral("[Desktop Entry]\nType=Link\nName=%1\nURL=%2\nIcon=%3\n")
      .arg(DesktopEntryValue(name), DesktopEntryValue(url),
           url.startsWith(QLatin1String("mailto:")) ? QStringLiteral("mail-send")
                                                    : QStringLiteral("internet-web-browser"));
}

QString ProgramEntry(const QString &name, const QString &folder, const QString &arguments,
                     const QString &description)
{
  // The folder must end with a slash, as names are simply joined to it. The arguments are added
  // after the program path has been prepared as an Exec argument, so "/UnInstall" stays a separate
  // word.
  const QString program = folder + kProgramFileName;
  QString exec = DesktopExecArgument(program);
  if (!arguments.isEmpty())
    exec += QLatin1Char(' ') + arguments;
  return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nComment=%2\nExec=%3\n"
                        "Path=%4\nIcon=%5\nTerminal=false\nCategories=Network;Email;\n")
      .arg(DesktopEntryValue(name), DesktopEntryValue(description), DesktopEntryValue(exec),
           DesktopEntryValue(folder), DesktopEntryValue(folder + QStringLiteral("vantrel.svg")));
}

QString MenuFolder(const QString &folder)
{
  const QString base = SystemWide(folder)
                           ? QStringLiteral("/usr/share")
                           : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // The trailing slash matters beyond joining names: it is how WorkThroughInstallLog recognises
  // the logged group as a folder.
  return base + QStringLiteral("/applications/") + kProgramTitle + QLatin1Char('/');
}

QString WithSlash(const QString &folder)
{
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// "Reg:HKLM\Uninstall\Holmvane Vantrel" -> the settings group in the scope it names.
void RemoveRegistryEntry(const QString &entry)
{
  // The four characters after the prefix are the root and the rest is the group:
  // "Reg:HKLM\Uninstall\X" gives "HKLM" and "\Uninstall\X", which becomes "Uninstall/X". Any root
  // other than HKLM means the user's scope.
  const QString root = entry.mid(kRegistryPrefix.size(), 4);
  QString group = entry.mid(kRegistryPrefix.size() + 4);
  group.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (group.startsWith(QLatin1Char('/')))
    group.remove(0, 1);
  Registry registry(root == QLatin1String("HKLM") ? Registry::Scope::System
                                                  : Registry::Scope::User);
  registry.deleteSubkey(group);
  registry.sync();
}
// Removes the folder and its subfolders as far as they hold nothing else.
bool RemoveEmptyFolders(const QString &path)
{
  // Works from the innermost folders outwards, because rmdir refuses a folder that still holds
  // anything. Results for subfolders are ignored: one that stays makes the final rmdir fail too.
  QDir dir(path);
  for (const QFileInfo &info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
    RemoveEmptyFolders(info.absoluteFilePath());
  return QDir().rmdir(path);
}
} // namespace

bool SystemWide(const QString &folder)
{
  // Both sides end with a slash, so with the home "/root" a folder "/root2/app" counts as outside
  // it, while "/root" itself counts as inside. Without root rights the answer is false for every
  // folder.
  const QString home = QDir::homePath() + QLatin1Char('/');
  return ::geteuid() == 0 && !(QDir::cleanPath(folder) + QLatin1Char('/')).startsWith(home);
}

QString DefaultFolder()
{
  if (::geteuid() == 0)
    return QStringLiteral("/opt/") + kProgramTitle;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
         kProgramTitle;
}

QString FolderFromBrowse(const QString &chosen)
{
  QString folder = chosen;
  // Trailing slashes go, but a lone "/" is kept: "/opt/" becomes "/opt" plus a slash and the
  // title, and "/" becomes just a slash and the title, without doubling the slash. The title
  // counts wherever it stands in the path.
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
    folder.chop(1);
  if (folder.contains(kProgramTitle))
    return folder;
  return (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + kProgramTitle;
}

QStringList WriteLinkFiles(const QString &folder, const QString &displayTitle)
{
  QStringList written;
  const QString base = WithSlash(folder);
  QString subject = displayTitle.trimmed();
  // A bare "&" would end the subject and start another mailto field: "A & B" becomes
  // "A%20%26%20B".
  subject.replace(QLatin1Char('&'), QStringLiteral("%26"));
  subject.replace(QLatin1Char(' '), QStringLiteral("%20"));
  const std::pair<QString, QString> links[] = {
      {QStringLiteral("WebSite.desktop"), LinkEntry(QStringLiteral("Holmvane Web site"), kWebSite)},
      {QStringLiteral("Support.desktop"),
       LinkEntry(QStringLiteral("Technical Support"),
                 QStringLiteral("mailto:") + kSupport + QStringLiteral("?Subject=") + subject)}};
  // A file that could not be written is merely left out of the result, so the list names only what
  // was written.
  for (const auto &[name, text] : links)
    if (WriteFile(base + name, text))
      written.append(base + name);
  return written;
}

void RegisterAndCreateShortcuts(const QString &folder, const QString &displayTitle,
                                const QString &description, const TShortcutChoice &choice,
                                QStringList &log)
{
  const QString base = WithSlash(folder);
  const bool systemWide = SystemWide(base);
  Registry registry(systemWide ? Registry::Scope::System : Registry::Scope::User);
  registry.writeString(kUninstallGroup + QStringLiteral("/DisplayName"), kProgramTitle);
  registry.writeString(kUninstallGroup + QStringLiteral("/Publisher"), QStringLiteral("Holmvane"));
  // The path is quoted because the default folder holds the program title, which contains a space.
  registry.writeString(kUninstallGroup + QStringLiteral("/UninstallString"),
                       QLatin1Char('"') + base + kProgramFileName +
                           QStringLiteral("\" /UnInstall"));
  registry.sync();
  // This is the form RemoveRegistryEntry takes apart again; change the two together. The group is
  // copied first, since replace() works in place.
  log.append(kRegistryPrefix + (systemWide ? QStringLiteral("HKLM") : QStringLiteral("HKCU")) +
             QStringLiteral("\\") +
             QString(kUninstallGroup).replace(QLatin1Char('/'), QLatin1Char('\\')));

  // The group is made afresh: entries of an earlier installation must not linger in it.
  const QString group = MenuFolder(base);
  QDir(group).removeRecursively();
  const QString title = displayTitle.trimmed();
  const std::pair<QString, QString> entries[] = {
      {QStringLiteral("Vantrel"), ProgramEntry(QStringLiteral("Vantrel"), base, {},
                                               QStringLiteral("Vantrel\n") + description)},
      {QStringLiteral("Holmvane Web site"),
       LinkEntry(QStringLiteral("Holmvane Web site"), kWebSite)},
      {QStringLiteral("Technical Support"),
       LinkEntry(QStringLiteral("Technical Support"), QStringLiteral("mailto:") + kSupport)},
      {QStringLiteral("Uninstall Vantrel"),
       ProgramEntry(QStringLiteral("Uninstall Vantrel"), base, QStringLiteral("/UnInstall"),
                    QStringLiteral("Uninstall ") + title)},
  };
  for (const auto &[name, contents] : entries) {
    const QString path = group + name + QStringLiteral(".desktop");
    if (WriteFile(path, contents))
      log.append(path);
  }
  // The group folder is logged as well, because the entries in it are removed one by one and would
  // leave it behind empty.
  if (!log.contains(group))
    log.append(group);

  if (choice.UserShortcuts)
    CreateUserShortcuts(base, description, choice, &log);
}

void CreateUserShortcuts(const QString &folder, const QString &description,
                         const TShortcutChoice &choice, QStringList *log)
{
  const QString base = WithSlash(folder);
  const QString desktopEntry = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
                               QStringLiteral("/Vantrel.desktop");
  // An existing desktop shortcut is renewed even when its box is not ticked.
  if (choice.Desktop || QFileInfo::exists(desktopEntry)) {
    if (WriteFile(desktopEntry, ProgramEntry(QStringLiteral("Vantrel"), base, {}, description))) {
      // Many desktops start an entry lying on the desktop only when it is marked executable.
      QFile::setPermissions(desktopEntry, QFile::permissions(desktopEntry) | QFile::ExeOwner);
      if (log)
        log->append(desktopEntry);
    }
  }
  // Neither the autostart entry nor the remembered folder is put into the log here. The folder is
  // written to the user's scope even when the installation is system-wide.
  if (choice.Autostart)
    CreateStartupShortcut(base + kProgramFileName);
  Registry(Registry::Scope::User).writeString(QStringLiteral("ProgramPath"), base);
}

void RemoveUserDesktopEntry(const QString &folder)
{
  const QString desktopEntry = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
                               QStringLiteral("/Vantrel.desktop");
  QFile file(desktopEntry);
  if (!file.open(QIODevice::ReadOnly))
    return;
  // Looks for the very line ProgramEntry wrote, with the same escaping and trailing slash.
  // Comparing whole lines keeps a shortcut to another installation, even one in a subfolder of
  // this one.
  const QByteArray path = (QStringLiteral("Path=") + DesktopEntryValue(WithSlash(folder))).toUtf8();
  const bool ours = file.readAll().split('\n').contains(path);
  file.close();
  if (ours)
    QFile::remove(desktopEntry);
}

bool SaveInstallationLog(const QString &folder, QStringList &log)
{
  const QString path = WithSlash(folder) + kLogFileName;
  // The log names itself, so that uninstalling deletes it too; this works because
  // LoadInstallationLog has read the whole file before any entry is removed.
  log.append(path);
  return WriteFile(path, log.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

QStringList LoadInstallationLog(const QString &folder)
{
  QFile file(WithSlash(folder) + kLogFileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  // The newline at the end of the file yields an empty last element, which WorkThroughInstallLog
  // skips. A carriage return is cut off, as it would otherwise become part of the path.
  QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  for (QString &line : lines)
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
  return lines;
}

QStringList WorkThroughInstallLog(const QString &folder)
{
  QStringList left;
  // Folders are put aside until the loop is done, because they can only be removed once the files
  // logged after them are gone too. A file or folder that no longer exists is not reported as
  // left.
  QStringList folders;
  for (const QString &entry : LoadInstallationLog(folder)) {
    if (entry.isEmpty())
      continue;
    if (entry.startsWith(kRegistryPrefix)) {
      RemoveRegistryEntry(entry);
    } else if (entry.endsWith(QLatin1Char('/'))) {
      folders.append(entry);
    } else if (!QFile::remove(entry) && QFileInfo::exists(entry)) {
      // A running program file or a library in use can be deleted here; a failure is a
      // protected folder and stays as it is.
      left.append(entry);
    }
  }
  // Subfolders of the installation (help/) are not logged: they go once they are empty.
  for (const QString &entry : folders)
    if (QDir(entry).exists() && !RemoveEmptyFolders(entry))
      left.append(entry);
  return left;
}

void RemoveSettingsAndData()
{
  QDir(ApplicationDataFolder()).removeRecursively();
  QFile::remove(Registry::userFileName());
}

QString SaveErrorLog(const QStringList &messages)
{
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/hvlogXXXXXX.log"));
  // Without this the file would be deleted as soon as the object goes out of scope. The X's in the
  // name are replaced when it is opened, so the real path is known only after that; an empty
  // result means no file could be created.
  file.setAutoRemove(false);
  if (!file.open())
    return {};
  file.write(messages.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
  return file.fileName();
}
} // namespace Installation
