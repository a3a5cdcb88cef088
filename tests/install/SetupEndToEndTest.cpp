// The distributed vantrel-setup installs silently into a folder of a temporary home, and the
// installed program removes itself again, as a user would run them.
#include "install/Payload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
struct TCase {
  const char *Name;
  bool AutostartBefore;
  const char *SettingsAnswer; // "keep" or "remove"
};

// Gives each test a private home, runtime and temporary folder below one root, and starts programs
// with an environment that points only there. Tests build paths with home(), pass them to run()
// and then look at the files left behind, so the real home of whoever runs the tests stays out of
// it.
class SetupRun : public testing::Test
{
protected:
  void SetUp() override
  {
    // A failed assertion here makes gtest skip the test body, so no program is started with paths
    // below an invalid root.
    ASSERT_TRUE(m_root.isValid());
    m_home = m_root.filePath(QStringLiteral("home"));
    for (const char *folder :
         {"home/.config", "home/.local/share", "home/.local/state", "run", "tmp"})
      QDir().mkpath(m_root.filePath(QString::fromLatin1(folder)));
    // The XDG rules demand a runtime folder that its owner alone can reach; mkpath leaves the
    // rights to the umask.
    QFile::setPermissions(m_root.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starts from the caller's environment so that the search path and library settings still
    // reach the child. The changes stay in this object, and the test process keeps its own HOME.
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("HOME"), m_home);
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    m_environment.insert(QStringLiteral("XDG_STATE_HOME"),
                         m_home + QStringLiteral("/.local/state"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("run")));
    m_environment.insert(QStringLiteral("TMPDIR"), m_root.filePath(QStringLiteral("tmp")));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The path holds a blank, so the installer's argument handling and the quotes in the uninstall
    // command are exercised too. The folder is not created here; that is left to the installer.
    m_folder = m_home + QStringLiteral("/apps/Holmvane Vantrel");
  }

  // Runs the program to its end, for at most 60 seconds, and returns its exit code for the caller
  // to judge. The checks inside are EXPECT because gtest's ASSERT works only in functions
  // returning void. The child's error output goes straight to the test's own.
  int run(const QString &program, const QStringList &arguments)
  {
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return process.exitCode();
  }
  QString home(const char *path) const { return m_home + QLatin1Char('/') + QLatin1String(path); }

  // Deletes the whole tree when the fixture is destroyed. gtest builds a new fixture for each
  // test, so nothing one test installs is seen by the next.
  QTemporaryDir m_root;
  QString m_home;
  QString m_folder;
  QProcessEnvironment m_environment;
};

// SetupRun already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SetupEndToEnd : public SetupRun, public testing::WithParamInterface<TCase>
{
};

TEST_P(SetupEndToEnd, InstallsSilentlyAndRemovesWhatTheLogNames)
{
  const TCase &c = GetParam();
  const QString autostart = home(".config/autostart/Vantrel.desktop");
  // Plants an entry that starts another path, so the later check can tell a rewritten entry from
  // one left alone. The file object closes at the end of this block, which puts the text on disk
  // before the installer runs.
  if (c.AutostartBefore) {
    QDir().mkpath(QFileInfo(autostart).absolutePath());
    QFile file(autostart);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nExec=/old/vantrel\n");
  }
  const QString setup = QStringLiteral(VANTREL_SETUP_PATH);
  ASSERT_EQ(run(setup, {QStringLiteral("/S"), QStringLiteral("/instdir=") + m_folder}), 0);

  // The program copy: the image without the payload, marked as installed.
  const auto location = Payload::FindPayload(setup);
  // Has to be fatal, because location is dereferenced just below.
  ASSERT_TRUE(location);
  const QString program = m_folder + QStringLiteral("/vantrel");
  // The installed image is as long as the program part of the setup file, so the payload was cut
  // off; FindPayload must then find nothing in it.
  EXPECT_EQ(QFileInfo(program).size(), location->programLength());
  EXPECT_TRUE(QFileInfo(program).isExecutable());
  EXPECT_FALSE(Payload::FindPayload(program));
  for (const char *file :
       {"/help/index.html", "/License.txt", "/vantrel.svg", "/WebSite.desktop", "/Support.desktop"})
    EXPECT_TRUE(QFileInfo::exists(m_folder + QLatin1String(file))) << file;
  EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/offsets%.dat")));

  const QString menu = home(".local/share/applications/Holmvane Vantrel/");
  for (const char *entry : {"Vantrel.desktop", "Uninstall Vantrel.desktop",
                            "Holmvane Web site.desktop", "Technical Support.desktop"})
    EXPECT_TRUE(QFileInfo::exists(menu + QLatin1String(entry))) << entry;
  EXPECT_TRUE(QFileInfo::exists(home("Desktop/Vantrel.desktop")));
  // The autostart entry is there only when it was there before, and then starts the new copy.
  EXPECT_EQ(QFileInfo::exists(autostart), c.AutostartBefore);
  if (c.AutostartBefore) {
    // The planted Exec line named /old/vantrel, so finding the new path shows that the entry was
    // written again.
    QFile file(autostart);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(program.toUtf8()));
  }
  const QSettings settings(home(".config/Holmvane/Vantrel.conf"), QSettings::IniFormat);
  // The command is expected as "<folder>/vantrel" /UnInstall, with the quotes around the path,
  // since the folder name contains a blank.
  EXPECT_EQ(settings.value(QStringLiteral("Uninstall/Holmvane Vantrel/UninstallString")).toString(),
            QLatin1Char('"') + program + QStringLiteral("\" /UnInstall"));

  QFile logFile(m_folder + QStringLiteral("/Install.alg"));
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  // The log is read into memory now because the removal deletes the file, and the entries are
  // needed afterwards to check what went.
  const QStringList log =
      QString::fromUtf8(logFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  logFile.close();
  // The folder, the program and the log itself make at least three lines. The check is fatal since
  // first() and last() must not be called on an empty list.
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(log.first(), m_folder + QLatin1Char('/'));
  EXPECT_EQ(log.last(), logFile.fileName());
  EXPECT_TRUE(log.contains(program));

  // Data of the program's own, which the settings question decides about.
  const QString data = home(".local/share/Holmvane/Vantrel/Data/seen.db");
  QDir().mkpath(QFileInfo(data).absolutePath());
  // Opening for writing creates an empty file, and the temporary object closes it at the end of
  // the statement.
  QFile(data).open(QIODevice::WriteOnly);

  // Starts the installed copy, not the setup file, so the program has to delete its own image and
  // folder.
  ASSERT_EQ(run(program, {QStringLiteral("/UnInstall"), QStringLiteral("/S"),
                          QStringLiteral("/settings=") + QLatin1String(c.SettingsAnswer)}),
            0);
  for (const QString &entry : log) {
    // Entries with this prefix are not file paths, so looking for them on disk would prove
    // nothing.
    if (!entry.startsWith(QLatin1String("Reg:"))) {
      EXPECT_FALSE(QFileInfo::exists(entry)) << entry.toStdString();
    }
  }
  EXPECT_FALSE(QFileInfo::exists(m_folder));
  // Holds for both cases: the entry that existed before the installation goes as well, as it had
  // been turned over to the installed copy.
  EXPECT_FALSE(QFileInfo::exists(autostart));
  // Wrapping both sides compares the characters; comparing the bare pointers would compare
  // addresses.
  const bool keep = QLatin1String(c.SettingsAnswer) == QLatin1String("keep");
  EXPECT_EQ(QFileInfo::exists(data), keep);
  const QSettings after(home(".config/Holmvane/Vantrel.conf"), QSettings::IniFormat);
  EXPECT_FALSE(after.contains(QStringLiteral("Uninstall/Holmvane Vantrel/UninstallString")));
}

// The last argument turns Name into the end of the test's name, so each Name must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, SetupEndToEnd,
                         testing::Values(TCase{"no_autostart_keep_settings", false, "keep"},
                                         TCase{"autostart_remove_settings", true, "remove"}),
                         [](const testing::TestParamInfo<TCase> &p) {
                           return std::string(p.param.Name);
                         });

// "/remapp": a copy of the installer started from the temporary folder removes itself at exit,
// and nothing else: not a file elsewhere, nor what a link in the temporary folder points to.
TEST_F(SetupRun, RemappRemovesOnlyACopyInTheTemporaryFolder)
{
  struct TPlace {
    const char *Copy; // where the started file lies
    const char *Link; // a link to it that is started instead, if any
    bool Removed;
  };
  // The third place tells the link from its target: the started path lies in the temporary folder,
  // the real file in the home, and the file must stay.
  const TPlace places[] = {
      {"tmp/vantrel-setup", nullptr, true},
      {"home/vantrel-setup", nullptr, false},
      {"home/vantrel-setup", "tmp/vantrel-setup", false},
  };
  // The run ends quickly: a file stands where the folder should be made.
  QFile(m_root.filePath(QStringLiteral("blocker"))).open(QIODevice::WriteOnly);
  // The path leads through a regular file, so the folder cannot be created and the run ends with
  // code 1, even for root.
  const QString folder = m_root.filePath(QStringLiteral("blocker/Holmvane Vantrel"));
  for (const TPlace &place : places) {
    const QString copy = m_root.filePath(QLatin1String(place.Copy));
    // QFile::copy does not overwrite, and the second place leaves its file where the third one
    // copies to.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_SETUP_PATH), copy));
    QString started = copy;
    if (place.Link) {
      started = m_root.filePath(QLatin1String(place.Link));
      QFile::remove(started);
      ASSERT_TRUE(QFile::link(copy, started));
    }
    EXPECT_EQ(run(started, {QStringLiteral("/S"), QStringLiteral("/instdir=") + folder,
                            QStringLiteral("/remapp")}),
              1);
    EXPECT_EQ(QFileInfo::exists(copy), !place.Removed) << place.Copy;
    if (place.Link) {
      // isSymLink looks at the link itself, so this shows that the link was not removed either.
      EXPECT_TRUE(QFileInfo(started).isSymLink()) << place.Link;
    }
  }
}
} // namespace
