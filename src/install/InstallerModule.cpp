#include "install/InstallerModule.h"

#include "app/StartupShortcut.h"
#include "install/Payload.h"
#include "install/TPayloadExtractor.h"
#include "platform/LogPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

bool InstallationPayloadPresent()
{
  return Payload::FindPayload(QCoreApplication::applicationFilePath()).has_value();
}

bool InstallerStopFlag()
{
  return false;
}

bool IsUninstallRun(const QStringList &arguments)
{
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (arguments.at(i).compare(QStringLiteral("/UnInstall"), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

TInstallSwitches ReadInstallSwitches(const QStringList &arguments)
{
  TInstallSwitches switches;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString &argument = arguments.at(i);
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? argument : argument.left(equals);
    const QString value = equals < 0 ? QString() : argument.mid(equals + 1);
    if (name == QLatin1String("/S"))
      switches.Silent = true;
    else if (name == QLatin1String("/instdir"))
      switches.InstallFolder = value;
    else if (name == QLatin1String("/reboot") && value.size() == 1 &&
             QStringLiteral("pnf").contains(value))
      switches.Reboot = value.at(0);
    else if (name == QLatin1String("/remapp"))
      switches.RemoveProgram = true;
    else if (name == QLatin1String("/hwnd"))
      switches.Relay = value;
    else if (name == QLatin1String("/DoNotRunOE"))
      switches.HideRunBox = true;
    else if (name == QLatin1String("/settings") && value == QLatin1String("keep"))
      switches.RemoveSettings = false;
    else if (name == QLatin1String("/settings") && value == QLatin1String("remove"))
      switches.RemoveSettings = true;
  }
  return switches;
}

bool RemoveProgramCopy(const QString &programPath)
{
  // lstat: a link is not followed to what it names.
  struct stat status = {};
  if (programPath.isEmpty() || ::lstat(QFile::encodeName(programPath).constData(), &status) != 0 ||
      !S_ISREG(status.st_mode))
    return false;
  const QString folder = QFileInfo(programPath).absolutePath();
  const QString temporary = QFileInfo(QDir::tempPath()).canonicalFilePath();
  if (temporary.isEmpty() || QFileInfo(folder).canonicalFilePath() != temporary)
    return false;
  return QFile::remove(programPath);
}

bool RunCopyStep(TPayloadExtractor &extractor, const QString &folder,
                 const Installation::TShortcutChoice &choice, const QString &displayTitle,
                 const QString &description, QStringList &errorLog)
{
  extractor.installationLog().clear();
  extractor.setProgramFileName(Installation::kProgramFileName);
  extractor.writeLinkFiles = [displayTitle](const QString &target) {
    return Installation::WriteLinkFiles(target, displayTitle);
  };
  if (!extractor.extract(folder, {}, true)) {
    LogLine(extractor.errorText());
    errorLog.append(kUnpackProblemText);
    return false;
  }
  QStringList &log = extractor.installationLog();
  Installation::RegisterAndCreateShortcuts(folder, displayTitle, description, choice, log);
  // A log that cannot be saved costs only the removal of what it names.
  Installation::SaveInstallationLog(folder, log);
  return true;
}

namespace
{
// What belongs to the user rather than the installation: the autostart entry, and the
// settings and data when the switch or the user's answer says so.
void RemoveUsersOwnEntries(const TInstallSwitches &switches, const TUninstallPrompts &prompts)
{
  if (StartupShortcutExists())
    DeleteStartupShortcut();
  const bool removeSettings = switches.RemoveSettings.has_value()
                                  ? *switches.RemoveSettings
                                  : (prompts.removeSettings && prompts.removeSettings());
  if (removeSettings)
    Installation::RemoveSettingsAndData();
}

// The folder needs administrator rights: the questions are asked here, the copy started with
// the rights removes the files, and what belongs to the user (the autostart and desktop
// entries, the settings and data) goes with the user's own rights once that has worked.
int RemoveWithRights(const QString &programFolder, const TInstallSwitches &switches,
                     const TUninstallPrompts &prompts, QStringList &errorLog)
{
  if (prompts.confirmRemoval && !prompts.confirmRemoval())
    return kInstallOk;
  const qsizetype logged = errorLog.size();
  const int code = prompts.elevate(errorLog);
  if (code != kInstallOk) {
    if (code == kInstallNoRights && errorLog.size() == logged)
      errorLog.append(kNoRightsText);
    return code;
  }
  RemoveUsersOwnEntries(switches, prompts);
  Installation::RemoveUserDesktopEntry(programFolder);
  if (prompts.removed)
    prompts.removed();
  return kInstallOk;
}
} // namespace

int RunUninstallSteps(const QString &programFolder, const TInstallSwitches &switches,
                      const TUninstallPrompts &prompts, QStringList &errorLog)
{
  // The rights needed are those to change the installation folder.
  if (!QFileInfo(programFolder).isWritable()) {
    // Silently nobody could answer pkexec, and a copy that has the rights must not ask again.
    if (!switches.Silent && switches.Relay.isEmpty() && prompts.elevate)
      return RemoveWithRights(programFolder, switches, prompts, errorLog);
    if (!switches.Silent && prompts.noRights)
      prompts.noRights();
    errorLog.append(kNoRightsText);
    return kInstallNoRights;
  }
  if (!switches.Silent && prompts.confirmRemoval && !prompts.confirmRemoval())
    return kInstallOk;
  RemoveUsersOwnEntries(switches, prompts);
  const QStringList left = Installation::WorkThroughInstallLog(programFolder);
  for (const QString &path : left)
    LogLine(QStringLiteral("Could not remove %1").arg(path));
  // The folder goes too once it is empty; the running program file was removed with the log.
  QDir().rmdir(programFolder);
  if (!switches.Silent && prompts.removed)
    prompts.removed();
  return kInstallOk;
}

int RunInstaller(bool closeRunning)
{
  Q_UNUSED(closeRunning);
  LogLine(QStringLiteral("The installer needs its window."));
  return kInstallUnpackFailed;
}

int RunUninstall()
{
  QStringList errorLog;
  const TInstallSwitches switches = ReadInstallSwitches(QCoreApplication::arguments());
  const int code =
      RunUninstallSteps(QCoreApplication::applicationDirPath(), switches, {}, errorLog);
  if (!errorLog.isEmpty())
    Installation::SaveErrorLog(errorLog);
  return code;
}
