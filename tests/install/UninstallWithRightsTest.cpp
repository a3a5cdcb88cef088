// The removal of an installation the user cannot change: the questions come first, the copy
// with administrator rights removes the files, and the user's own entries go only once that
// has worked.
#include "install/InstallerModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
TEST(UninstallWithRights, AsksFirstAndRemovesTheUsersEntriesOnlyAfterTheElevatedRemoval)
{
  struct TCase {
    const char *Name;
    bool Silent;
    bool Relayed; // this run is itself the copy with rights
    bool Confirm;
    int ElevatedCode; // what the copy with rights ends with
    int ExitCode;
    bool Elevated;
    bool UserEntriesRemoved;
    bool NoRightsLogged;
  };
  const TCase cases[] = {
      {"removed", false, false, true, kInstallOk, kInstallOk, true, true, false},
      {"answered_no", false, false, false, kInstallOk, kInstallOk, false, false, false},
      {"rights_refused", false, false, true, kInstallNoRights, kInstallNoRights, true, false, true},
      {"silent", true, false, true, kInstallOk, kInstallNoRights, false, false, true},
      {"already_elevated", false, true, true, kInstallOk, kInstallNoRights, false, false, true},
  };
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // A folder that does not exist cannot be changed by anybody, root included.
  const QString folder = root.filePath(QStringLiteral("missing/Holmvane Vantrel/"));
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const QString entry = desktop + QStringLiteral("/Vantrel.desktop");
  for (const TCase &c : cases) {
    QDir().mkpath(desktop);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("[Desktop Entry]\nType=Application\nPath=" + folder + "\n").toUtf8());
    file.close();

    TInstallSwitches switches;
    switches.Silent = c.Silent;
    if (c.Relayed)
      switches.Relay = QStringLiteral("/nowhere");
    switches.RemoveSettings = false;
    int elevations = 0;
    int removedShown = 0;
    TUninstallPrompts prompts;
    prompts.confirmRemoval = [&] { return c.Confirm; };
    prompts.removed = [&] { ++removedShown; };
    prompts.elevate = [&](QStringList &) {
      // The user's entries are still there while the files are removed.
      EXPECT_TRUE(QFileInfo::exists(entry)) << c.Name;
      ++elevations;
      return c.ElevatedCode;
    };
    QStringList errorLog;
    EXPECT_EQ(RunUninstallSteps(folder, switches, prompts, errorLog), c.ExitCode) << c.Name;
    EXPECT_EQ(elevations, c.Elevated ? 1 : 0) << c.Name;
    EXPECT_EQ(!QFileInfo::exists(entry), c.UserEntriesRemoved) << c.Name;
    EXPECT_EQ(removedShown, c.UserEntriesRemoved ? 1 : 0) << c.Name;
    EXPECT_EQ(errorLog.contains(kNoRightsText), c.NoRightsLogged) << c.Name;
  }
}

// Only the desktop entry of this installation is the user's to lose with it.
TEST(UninstallWithRights, KeepsADesktopEntryOfAnotherInstallation)
{
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  QDir().mkpath(desktop);
  const QString entry = desktop + QStringLiteral("/Vantrel.desktop");
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Desktop Entry]\nType=Application\nPath=/opt/Holmvane Vantrel 2/\n");
  file.close();
  TInstallSwitches switches;
  switches.RemoveSettings = false;
  TUninstallPrompts prompts;
  prompts.elevate = [](QStringList &) { return int(kInstallOk); };
  QStringList errorLog;
  EXPECT_EQ(RunUninstallSteps(QStringLiteral("/nonexistent/Holmvane Vantrel/"), switches, prompts,
                              errorLog),
            kInstallOk);
  EXPECT_TRUE(QFileInfo::exists(entry));
  QFile::remove(entry);
}
} // namespace
