// The installer's restart with administrator rights. A pkexec of the test's own stands first
// on PATH: it runs the real vantrel-setup as the same user, or refuses as pkexec does, or is
// missing; the starting side learns the outcome over the relay socket.
#include "install/InstallerModule.h"
#include "install/TElevatedInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
struct TCase {
  const char *Name;
  // The fake pkexec's lines after the one saving its arguments; nullptr: no pkexec at all.
  const char *Pkexec;
  bool FolderBehindFile; // a file stands where a folder of the path should be
  int ExitCode;
  const char *Problem;  // part of the reason the copy did not run; "" when it ran
  const char *ErrorLog; // part of the error log relayed; "" for none
};

class ElevationRun : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_root.isValid());
    m_path = qgetenv("PATH");
    for (const char *folder : {"bin", "home", "tmp", "run"})
      QDir().mkpath(m_root.filePath(QString::fromLatin1(folder)));
    QFile::setPermissions(m_root.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only the fake can be found: a real pkexec on this machine must not be asked.
    qputenv("PATH", QFile::encodeName(m_root.filePath(QStringLiteral("bin"))));
  }
  void TearDown() override { qputenv("PATH", m_path); }

  void writePkexec(const char *lines)
  {
    // pkexec, too, starts the program with an environment of its own making.
    const QString home = m_root.filePath(QStringLiteral("home"));
    const QString script =
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(argumentsFile()) +
        QString::fromLatin1(lines).replace(
            QLatin1String("$ENV"),
            QStringLiteral("HOME='%1' XDG_CONFIG_HOME='%1/.config' "
                           "XDG_DATA_HOME='%1/.local/share' "
                           "XDG_STATE_HOME='%1/.local/state' XDG_RUNTIME_DIR='%2' "
                           "TMPDIR='%3'")
                .arg(home, m_root.filePath(QStringLiteral("run")),
                     m_root.filePath(QStringLiteral("tmp")))) +
        QLatin1Char('\n');
    const QString path = m_root.filePath(QStringLiteral("bin/pkexec"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
  }
  QString argumentsFile() const { return m_root.filePath(QStringLiteral("arguments")); }

  QTemporaryDir m_root;
  QByteArray m_path;
};

class ElevatedInstall : public ElevationRun, public testing::WithParamInterface<TCase>
{
};

TEST_P(ElevatedInstall, ReportsTheOutcomeOfTheCopyWithRights)
{
  const TCase &c = GetParam();
  if (c.Pkexec)
    writePkexec(c.Pkexec);
  QString folder = m_root.filePath(QStringLiteral("system/Holmvane Vantrel"));
  if (c.FolderBehindFile) {
    QFile blocker(m_root.filePath(QStringLiteral("system")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }

  TElevatedInstall elevated;
  QSignalSpy finished(&elevated, &TElevatedInstall::finished);
  QSignalSpy texts(&elevated, &TElevatedInstall::fileText);
  const QString setup = QStringLiteral(VANTREL_SETUP_PATH);
  elevated.start(setup,
                 {QStringLiteral("vantrel-setup"), QStringLiteral("/instdir=/elsewhere"),
                  QStringLiteral("/DoNotRunOE")},
                 folder);
  ASSERT_TRUE(finished.wait(120000));
  const QList<QVariant> outcome = finished.takeFirst();
  EXPECT_EQ(outcome.at(0).toInt(), c.ExitCode);
  const QStringList errorLog = outcome.at(1).toStringList();
  EXPECT_TRUE(errorLog.join(QLatin1Char('\n')).contains(QLatin1String(c.ErrorLog)))
      << errorLog.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(errorLog.isEmpty(), *c.ErrorLog == 0);
  const QString problem = outcome.at(2).toString();
  EXPECT_TRUE(problem.contains(QLatin1String(c.Problem))) << problem.toStdString();
  EXPECT_EQ(problem.isEmpty(), *c.Problem == 0) << problem.toStdString();

  EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/vantrel")), c.ExitCode == kInstallOk);
  if (c.ExitCode == kInstallOk) {
    EXPECT_FALSE(texts.isEmpty());
    // The desktop entry is the user's own, made by the copy that started this one.
    EXPECT_FALSE(
        QFileInfo::exists(m_root.filePath(QStringLiteral("home/Desktop/Vantrel.desktop"))));
  }
  if (!c.Pkexec)
    return;
  // The copy was asked for the chosen folder, silently, reporting to the relay, with the
  // other switches of this run.
  QFile file(argumentsFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList arguments = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  ASSERT_FALSE(arguments.isEmpty());
  EXPECT_EQ(arguments.first(), setup);
  EXPECT_TRUE(arguments.contains(QStringLiteral("/instdir=") + folder));
  EXPECT_FALSE(arguments.contains(QStringLiteral("/instdir=/elsewhere")));
  for (const char *argument : {"/S", "/DoNotRunOE"})
    EXPECT_TRUE(arguments.contains(QLatin1String(argument))) << argument;
  EXPECT_EQ(arguments.filter(QStringLiteral("/hwnd=")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ElevatedInstall,
    testing::Values(TCase{"installs", "exec /usr/bin/env $ENV \"$@\"", false, kInstallOk, "", ""},
                    TCase{"copy_fails_to_unpack", "exec /usr/bin/env $ENV \"$@\"", true,
                          kInstallUnpackFailed, "", "Error 1."},
                    TCase{"rights_refused", "exit 126", false, kInstallNoRights, "not granted", ""},
                    TCase{"no_pkexec", nullptr, false, kInstallNoRights, "pkexec", ""}),
    [](const testing::TestParamInfo<TCase> &p) { return std::string(p.param.Name); });

// The removal of an installation the user cannot change: the copy with rights removes the
// files silently and keeps the settings, which are the user's.
TEST_F(ElevationRun, RemovalRunsTheInstalledProgramWithRights)
{
  const char *pkexec = "exec /usr/bin/env $ENV \"$@\"";
  writePkexec(pkexec);
  const QString folder = m_root.filePath(QStringLiteral("system/Holmvane Vantrel"));
  // Installed as the fake pkexec would: its environment, the same user.
  QProcess setup;
  setup.setProcessChannelMode(QProcess::ForwardedChannels);
  setup.start(m_root.filePath(QStringLiteral("bin/pkexec")),
              {QStringLiteral(VANTREL_SETUP_PATH), QStringLiteral("/S"),
               QStringLiteral("/instdir=") + folder});
  ASSERT_TRUE(setup.waitForFinished(60000));
  ASSERT_EQ(setup.exitCode(), 0);
  const QString program = folder + QStringLiteral("/vantrel");
  ASSERT_TRUE(QFileInfo::exists(program));

  TElevatedInstall elevated;
  QSignalSpy finished(&elevated, &TElevatedInstall::finished);
  elevated.startRemoval(program);
  ASSERT_TRUE(finished.wait(120000));
  const QList<QVariant> outcome = finished.takeFirst();
  EXPECT_EQ(outcome.at(0).toInt(), kInstallOk);
  EXPECT_TRUE(outcome.at(2).toString().isEmpty()) << outcome.at(2).toString().toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder));

  QFile file(argumentsFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList arguments = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  EXPECT_EQ(arguments.first(), program);
  for (const char *argument : {"/UnInstall", "/S", "/settings=keep"})
    EXPECT_TRUE(arguments.contains(QLatin1String(argument))) << argument;
  EXPECT_EQ(arguments.filter(QStringLiteral("/hwnd=")).size(), 1);
}
} // namespace
