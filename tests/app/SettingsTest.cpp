/*
 * Checks what the settings code reads from the store and writes back: defaults, values of the
 * wrong type, saves next to another process, failed writes, window and column layout, and the
 * conversions between stored and displayed values. Settings() is one object for the whole process;
 * LoadSettings fills it and SaveSettings writes it. Tests therefore change a field, save and load
 * again to see what really reached the store. Those that use the store run on the SettingsTest
 * fixture, while the pure conversions are plain tests over tables.
 */
#include "app/Settings.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace
{

class SettingsTest : public testing::Test
{
protected:
  void SetUp() override { clearStore(); }
  void TearDown() override { clearStore(); }
  // Runs before and after each test, since other tests use the same store. It does not reset
  // Settings(), so a test has to call LoadSettings before relying on a field. The sync puts the
  // removal into the file at once.
  static void clearStore()
  {
    Registry registry;
    registry.remove(QString());
    registry.sync();
  }
};

TEST_F(SettingsTest, FirstStartWithoutStoreGivesDefaults)
{
  // A value other than the default of 25 shows that loading resets a field whose key is absent
  // instead of leaving it as it was.
  Settings().MsgLines = 99;
  LoadSettings();
  const TSettings &s = Settings();
  EXPECT_TRUE(s.CheckOnStart);
  EXPECT_FALSE(s.AutoCheck);
  EXPECT_EQ(s.CheckEvery, 600);
  EXPECT_EQ(s.MsgLines, 25);
  EXPECT_EQ(s.NextLines, 30);
  EXPECT_TRUE(s.EnableNewsPanel);
  EXPECT_EQ(s.WABSync, 3);
  EXPECT_EQ(s.ColumnClicked, 2);
  EXPECT_EQ(s.List.FontName, QStringLiteral("Tahoma"));
  EXPECT_EQ(s.List.Size, 8);
  EXPECT_TRUE(IsFirstRun());
  EXPECT_TRUE(Registry().subkeys().isEmpty()) << "loading must never write";
  EXPECT_FALSE(Registry().exists(QStringLiteral("MsgLines")));
}

TEST_F(SettingsTest, StoredValuesOfTheWrongTypeKeepTheirDefaults)
{
  {
    Registry registry;
    registry.writeString(QStringLiteral("MsgLines"), QStringLiteral("many"));
    // Four bytes are as long as a 32-bit number, but the stored type decides: binary data is not
    // taken as a number and CheckEvery stays at 600.
    registry.writeBinary(QStringLiteral("CheckEvery"), QByteArray("\x10\x0e\x00\x00", 4));
    registry.writeString(QStringLiteral("CheckOnStart"), QStringLiteral("yes"));
    registry.writeBinary(QStringLiteral("List.FontName"), QByteArray("Arial"));
    // A valid number, yet not used: the font is taken as a whole, and its name above has the wrong
    // type.
    registry.writeNumber(QStringLiteral("List.Size"), 20);
    registry.writeNumber(QStringLiteral("ShowLog"), 7); // any non-zero number is on
    registry.sync();
  }
  LoadSettings();
  EXPECT_EQ(Settings().MsgLines, 25);
  EXPECT_EQ(Settings().CheckEvery, 600);
  EXPECT_TRUE(Settings().CheckOnStart);
  EXPECT_EQ(Settings().List.FontName, QStringLiteral("Tahoma"));
  EXPECT_EQ(Settings().List.Size, 8) << "without a font name the whole default font stays";
  EXPECT_TRUE(Settings().ShowLog);
}

TEST_F(SettingsTest, SaveWritesTheFontOnlyWhenAsked)
{
  {
    Registry registry;
    registry.writeString(QStringLiteral("List.FontName"), QStringLiteral("Courier"));
    registry.writeNumber(QStringLiteral("List.Size"), 12);
    registry.sync();
  }
  LoadSettings();
  Settings().List.FontName = QStringLiteral("Arial");
  Settings().List.Size = 10;
  Settings().CheckEvery = 5400;
  Settings().DoNotShowRead = true;
  // Without the flag the font in memory is not written, so loading brings back Courier 12, while
  // the interval and DoNotShowRead are saved.
  SaveSettings(false);
  LoadSettings();
  EXPECT_EQ(Settings().List.FontName, QStringLiteral("Courier"));
  EXPECT_EQ(Settings().List.Size, 12);
  EXPECT_EQ(Settings().CheckEvery, 5400);
  EXPECT_TRUE(Settings().DoNotShowRead);

  // Set again because the load above replaced the unsaved Arial with the stored Courier.
  Settings().List.FontName = QStringLiteral("Arial");
  Settings().List.Style = 3;
  SaveSettings(true);
  LoadSettings();
  EXPECT_EQ(Settings().List.FontName, QStringLiteral("Arial"));
  EXPECT_EQ(Settings().List.Style, 3);
}

TEST_F(SettingsTest, FirstRunUntilAnAccountCountAboveZeroIsStored)
{
  EXPECT_TRUE(IsFirstRun());
  // The key's presence alone does not end the first run; a stored 0 still counts as no account.
  Registry().writeNumber(QStringLiteral("Mailboxes"), 0);
  EXPECT_TRUE(IsFirstRun());
  Registry().writeNumber(QStringLiteral("Mailboxes"), 2);
  EXPECT_FALSE(IsFirstRun());
}

// Another process (a script adding an account) writes while this one runs: a save keeps
// what this process changed and never puts back what it read before.
TEST_F(SettingsTest, SaveKeepsWhatAnotherProcessStoredMeanwhile)
{
  LoadSettings();
  Settings().MsgLines = 40;
  {
    Registry other;
    other.writeNumber(QStringLiteral("Mailboxes"), 3);
    other.writeNumber(QStringLiteral("CheckEvery"), 1200);
    other.writeNumber(QStringLiteral("MsgLines"), 50);
    ASSERT_TRUE(other.sync());
  }
  // The save writes only what changed since loading. MsgLines went from 25 to 40 here, so 40
  // replaces the other process's 50. CheckEvery was not touched here, so the newer 1200 stays in
  // the store and is also taken into Settings().
  EXPECT_TRUE(SaveSettings(false));
  const Registry stored;
  EXPECT_EQ(stored.readNumber(QStringLiteral("Mailboxes")), 3);
  EXPECT_EQ(stored.readNumber(QStringLiteral("CheckEvery")), 1200);
  EXPECT_EQ(stored.readNumber(QStringLiteral("MsgLines")), 40) << "this process's own change";
  EXPECT_EQ(Settings().CheckEvery, 1200) << "the window goes on with the newer value";
}

// Every save reports a file it could not write; the window shows the reports.
TEST_F(SettingsTest, EverySaveThatCannotWriteIsReported)
{
  const QString file = Registry().fileName();
  ASSERT_TRUE(QFile::remove(file));
  // A folder in the file's place makes writing fail even for root, whom file permissions would not
  // stop.
  ASSERT_TRUE(QDir().mkdir(file));
  QStringList reports;
  Registry::setWriteFailureHandler([&reports](const QString &text) { reports.append(text); });
  const std::pair<const char *, std::function<void()>> saves[] = {
      {"settings", [] { EXPECT_FALSE(SaveSettings(true)); }},
      {"placement",
       [] {
         SaveFormPlacement({QRect(1, 2, 3, 4), 0}, QString(), true);
       }},
      {"widths", [] { SaveColumnWidths(QStringLiteral("Column"), {40}); }},
      {"order",
       [] {
         SaveColumnOrder({1, 0});
       }},
      {"panel", [] { SaveBottomPanelHeight(200); }},
  };
  for (const auto &[name, save] : saves) {
    reports.clear();
    save();
    // Exactly one report for each save, however many values it writes, so the user is not told
    // several times about one failure.
    ASSERT_EQ(reports.size(), 1) << name;
    EXPECT_TRUE(reports.first().contains(file)) << reports.first().toStdString();
  }
  // The handler is shared by the whole process and refers to the local list, so it is taken out
  // before the list goes away. The folder must go too, or later tests could not write their store.
  Registry::setWriteFailureHandler({});
  ASSERT_TRUE(QDir().rmdir(file));
}

TEST_F(SettingsTest, PlacementKeepsTheNormalRectangleAndOnlyKnownStates)
{
  SaveFormPlacement({QRect(10, 20, 300, 200), 2}, QStringLiteral("dlgDeletedEmails"), true);
  TFormPlacement loaded = LoadFormPlacement(QStringLiteral("dlgDeletedEmails"), true);
  EXPECT_EQ(loaded.normal, QRect(10, 20, 300, 200));
  EXPECT_EQ(loaded.windowState, 2);
  EXPECT_TRUE(Registry().exists(QStringLiteral("dlgDeletedEmails.Top")));

  // Keys without a prefix belong to the window with the empty name; the dialog's own carry
  // "dlgDeletedEmails." in front. The state 5 is unknown and loads as 0.
  Registry().writeNumber(QStringLiteral("WindowState"), 5);
  Registry().writeNumber(QStringLiteral("Width"), 0);
  Registry().writeNumber(QStringLiteral("Height"), 500);
  loaded = LoadFormPlacement(QString(), true);
  EXPECT_FALSE(loaded.normal.isValid()) << "a width of 0 leaves the designed size";
  EXPECT_EQ(loaded.windowState, 0);
}

TEST_F(SettingsTest, ColumnWidthsOfZeroOrLessKeepTheDesign)
{
  SaveColumnWidths(QStringLiteral("Column"), {40, 0, -3, 120});
  // A width of 0 means "keep the design": the -3 comes back as 0, and so does the fifth column,
  // for which nothing was saved.
  EXPECT_EQ(LoadColumnWidths(QStringLiteral("Column"), 5), (QList<int>{40, 0, 0, 120, 0}));
}

TEST(ColumnOrderTest, OnlyAWholeOrderOfTheColumnsIsUsed)
{
  const QList<int> order{2, 0, 1};
  const QByteArray stored = EncodeColumnOrder(order);
  // Each column takes four bytes, lowest first, so three columns give 12. The length is passed
  // explicitly because the text would otherwise end at its first zero byte.
  ASSERT_EQ(stored, QByteArray("\x02\0\0\0\0\0\0\0\x01\0\0\0", 12));
  EXPECT_EQ(DecodeColumnOrder(stored, 3), order);
  EXPECT_EQ(DecodeColumnOrder(stored + QByteArray("\x07\0\0\0", 4), 3), order)
      << "bytes past the columns are ignored";
  // Eight bytes hold two of the three columns, and a partial order is dropped as a whole rather
  // than completed.
  EXPECT_TRUE(DecodeColumnOrder(stored.left(8), 3).isEmpty()) << "too short";
  // Used as it stands, this order would name column 0 twice and leave out column 2.
  EXPECT_TRUE(DecodeColumnOrder(EncodeColumnOrder({0, 0, 1}), 3).isEmpty()) << "repeated";
  EXPECT_TRUE(DecodeColumnOrder(EncodeColumnOrder({0, 1, 9}), 3).isEmpty()) << "out of range";
  EXPECT_TRUE(DecodeColumnOrder(EncodeColumnOrder({0, -1, 1}), 3).isEmpty()) << "negative";
}

TEST(BottomPanelHeightTest, AtLeastTheMinimumAndNeverSqueezingTheList)
{
  struct Case {
    int stored;
    int area;
    int expected;
  };
  // A stored height counts only if it is at least 174 and leaves the list 100: 600 - 4 - 496 = 100
  // is accepted, 497 is not. A height that fails is not moved to the nearest fitting one; 497
  // gives 174, not 496.
  const Case cases[] = {
      {-1, 600, 174},  // absent
      {100, 600, 174}, // too low
      {174, 600, 174}, {300, 600, 300},
      {496, 600, 496}, // list keeps exactly 100 pixels over a 4-pixel splitter
      {497, 600, 174}, // list would get 99
      {250, 200, 174}, // window too small for either: the minimum
  };
  for (const Case &c : cases)
    EXPECT_EQ(BottomPanelHeightAtShow(c.stored, c.area, 4), c.expected)
        << "stored " << c.stored << " in " << c.area;
}

TEST(CheckEveryTest, WholeHoursShowAsHoursEverythingElseAsWholeMinutes)
{
  struct Case {
    int seconds;
    int value;
    TCheckEveryUnit unit;
  };
  // 5400 seconds are an hour and a half, so they show as 90 minutes. Seconds beyond a whole minute
  // are lost: 90 shows as 1 minute, which converts back to 60. Zero divides evenly by 3600 and so
  // shows as hours.
  const Case cases[] = {
      {5400, 90, TCheckEveryUnit::Minutes}, {7200, 2, TCheckEveryUnit::Hours},
      {600, 10, TCheckEveryUnit::Minutes},  {3600, 1, TCheckEveryUnit::Hours},
      {90, 1, TCheckEveryUnit::Minutes},    {0, 0, TCheckEveryUnit::Hours},
  };
  for (const Case &c : cases) {
    const TCheckEveryDisplay display = CheckEveryToDisplay(c.seconds);
    EXPECT_EQ(display.value, c.value) << c.seconds;
    EXPECT_EQ(display.unit, c.unit) << c.seconds;
  }
  EXPECT_EQ(CheckEveryFromDisplay({90, TCheckEveryUnit::Minutes}), 5400);
  EXPECT_EQ(CheckEveryFromDisplay({2, TCheckEveryUnit::Hours}), 7200);
  EXPECT_EQ(CheckEveryFromDisplay({0, TCheckEveryUnit::Minutes}), 0);
}

TEST(CheckForUpdateEveryTest, UnknownDaysShowAsWeek)
{
  // Converting there and back is not neutral for unknown values: 21 days show as item 0, and item
  // 0 gives 7.
  const int days[] = {7, 14, 30, 0, 21, -1};
  const int items[] = {0, 1, 2, 0, 0, 0};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(CheckForUpdateEveryToItem(days[i]), items[i]) << days[i];
  EXPECT_EQ(CheckForUpdateEveryFromItem(0), 7);
  EXPECT_EQ(CheckForUpdateEveryFromItem(1), 14);
  EXPECT_EQ(CheckForUpdateEveryFromItem(2), 30);
}

} // namespace
