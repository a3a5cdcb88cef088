/*
 * Runs the autostart entry through its life on disk: created, looked up, read back as text and
 * deleted. Both tests use the single path from StartupShortcutPath(), so the first clears the
 * folder before it starts and the second deletes its entry at the end.
 */
#include "app/StartupShortcut.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace
{

QString entryText()
{
  QFile file(StartupShortcutPath());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(StartupShortcutTest, CreatedInTheAutostartFolderAndDeleted)
{
  QDir(TestEnvironment::homeFolder() + "/.config/autostart").removeRecursively();
  EXPECT_EQ(StartupShortcutPath(),
            TestEnvironment::homeFolder() + QStringLiteral("/.config/autostart/Vantrel.desktop"));
  EXPECT_FALSE(StartupShortcutExists());

  ASSERT_TRUE(CreateStartupShortcut(QStringLiteral("/opt/Holm%20vane/vantrel")));
  EXPECT_TRUE(StartupShortcutExists());
  const QString text = entryText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/Holm vane/vantrel\"\n")))
      << qPrintable(text);
  EXPECT_TRUE(text.contains(QStringLiteral("\nPath=/opt/Holm vane\n")));

  EXPECT_TRUE(DeleteStartupShortcut());
  EXPECT_FALSE(StartupShortcutExists());
  EXPECT_TRUE(DeleteStartupShortcut()) << "deleting an absent entry is no failure";
}

TEST(StartupShortcutTest, SpecialCharactersInThePathStayOneArgument)
{
  // In the file a quote or dollar sign gets two backslashes: Exec quoting adds one and the entry's
  // string escaping doubles it. A percent sign is doubled because a single one starts a field
  // code.
  ASSERT_TRUE(CreateStartupShortcut(QStringLiteral("/home/a\"b/$x/50%/vantrel")));
  EXPECT_TRUE(
      entryText().contains(QStringLiteral("\nExec=\"/home/a\\\\\"b/\\\\$x/50%%/vantrel\"\n")))
      << qPrintable(entryText());
  // A line break in the path would start a new key line in the entry, so the call must refuse it.
  EXPECT_FALSE(CreateStartupShortcut(QStringLiteral("/tmp/x\nExec=evil")));
  EXPECT_FALSE(entryText().contains(QStringLiteral("evil")));
  DeleteStartupShortcut();
}

} // namespace
