// The installer's reading of its switches and of a folder chosen with Browse.
#include "install/InstallationSteps.h"
#include "install/InstallerModule.h"

#include <gtest/gtest.h>

namespace
{
TEST(ReadInstallSwitches, NamesAreExactAndValuesFollowTheFirstEquals)
{
  struct TCase {
    QStringList Arguments;
    bool Silent;
    QString Folder;
    QChar Reboot;
    // Three states: no switch given, keep (false) and remove (true).
    std::optional<bool> RemoveSettings;
    QString Relay = {};
    bool RemoveProgram = false;
  };
  // Splitting at the first equals sign keeps later ones in the value: /hwnd=/tmp/r=1/relay gives
  // /tmp/r=1/relay. An unknown value, as in /reboot=x, leaves the default p, the same as no
  // switch.
  const TCase cases[] = {
      {{}, false, {}, u'p', std::nullopt},
      {{"/S", "/instdir=/opt/a=b c"}, true, "/opt/a=b c", u'p', std::nullopt},
      {{"/s", "/INSTDIR=/x"}, false, {}, u'p', std::nullopt}, // names keep their case
      {{"/reboot=n", "/settings=keep"}, false, {}, u'n', false},
      {{"/reboot=x", "/settings=remove"}, false, {}, u'p', true},
      {{"/hwnd=/tmp/r=1/relay", "/remapp"}, false, {}, u'p', std::nullopt, "/tmp/r=1/relay", true},
      {{"/HWND=/x", "/RemApp"}, false, {}, u'p', std::nullopt},
  };
  for (const TCase &c : cases) {
    // The program name goes first, as in a real argument list, so the switches start at the second
    // item.
    const TInstallSwitches switches =
        ReadInstallSwitches(QStringList{QStringLiteral("vantrel-setup")} + c.Arguments);
    const std::string what = c.Arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(switches.Silent, c.Silent) << what;
    EXPECT_EQ(switches.InstallFolder, c.Folder) << what;
    EXPECT_EQ(switches.Reboot, c.Reboot) << what;
    EXPECT_EQ(switches.RemoveSettings, c.RemoveSettings) << what;
    EXPECT_EQ(switches.Relay, c.Relay) << what;
    EXPECT_EQ(switches.RemoveProgram, c.RemoveProgram) << what;
  }
}

TEST(FolderFromBrowse, AppendsTheProgramTitleUnlessThePathHoldsIt)
{
  // The title counts anywhere in the path, not just as a whole last folder: "Holmvane Vantrel 2"
  // is left as it is. A slash already at the end, the root's included, is not doubled.
  const std::pair<const char *, const char *> cases[] = {
      {"/data/Tools", "/data/Tools/Holmvane Vantrel"},
      {"/data/Tools/", "/data/Tools/Holmvane Vantrel"},
      {"/", "/Holmvane Vantrel"},
      {"/opt/Holmvane Vantrel 2", "/opt/Holmvane Vantrel 2"},
  };
  for (const auto &[chosen, proposed] : cases)
    EXPECT_EQ(Installation::FolderFromBrowse(QString::fromUtf8(chosen)),
              QString::fromUtf8(proposed))
        << chosen;
}
} // namespace
