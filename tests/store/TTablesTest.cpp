/*
 * Tests the database that keeps the address lists, the records of messages already seen and the
 * log of deleted mails. A TTables object does the work on a file in a temporary folder, while a
 * second, plain connection prepares old or damaged files beforehand and looks at what was stored.
 * Seen records are gathered in memory and written later, so a test flushes, reopens or lets the
 * event loop run before it looks at the file. Further tests cover damage and recovery, upgrades of
 * old tables, two connections at once, file modes and failing writes.
 */
#include "store/TTables.h"

#include "platform/LogPage.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVariant>

#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

namespace
{

// A second, plain connection to a database file, to see what really reached the disk.
class RawDatabase
{
public:
  // Qt registers connections by name, and adding a name again replaces the older connection. The
  // counter gives each object a name of its own, so several can be open at once.
  explicit RawDatabase(const QString &file) : m_name(QStringLiteral("raw-%1").arg(++s_counter))
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(file);
    db.open();
  }
  // The handle made here is a temporary that is gone before the removal, as Qt requires. Passing
  // false keeps the look-up from opening the connection again.
  ~RawDatabase()
  {
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
  }

  bool exec(const QString &sql)
  {
    // The query ends with this call, so no unfinished statement keeps hold of the database file.
    QSqlQuery query(QSqlDatabase::database(m_name));
    return query.exec(sql);
  }
  // One text per row, its fields joined by "|". SQL NULL and an empty text look the same here. A
  // failing statement gives the single row "error", so a comparison fails visibly instead of
  // seeming to find no rows.
  QStringList rows(const QString &sql)
  {
    QStringList result;
    QSqlQuery query(QSqlDatabase::database(m_name));
    if (!query.exec(sql))
      return {QStringLiteral("error")};
    while (query.next()) {
      QStringList fields;
      for (int i = 0; i < query.record().count(); ++i)
        fields << query.value(i).toString();
      result << fields.join(QLatin1Char('|'));
    }
    return result;
  }
  QStringList tables() const { return QSqlDatabase::database(m_name).tables(); }
  // Runs sql with values bound in order; the first column of every row, as numbers.
  QList<qint64> ids(const QString &sql, const QVariantList &values = {})
  {
    QSqlQuery query(QSqlDatabase::database(m_name));
    query.prepare(sql);
    for (const QVariant &value : values)
      query.addBindValue(value);
    QList<qint64> result;
    // A failed statement gives -1, which no stored entry has as its ID, while a statement without
    // result rows gives an empty list.
    if (!query.exec())
      return {-1};
    while (query.next())
      result << query.value(0).toLongLong();
    return result;
  }

private:
  static inline int s_counter = 0;
  QString m_name;
};

class TablesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_folder.isValid());
    // The log is one object for the whole process; without this, lines from an earlier test could
    // satisfy or spoil logMentions.
    LogPage::instance().clear();
  }

  // Spelled out here rather than taken from TTables, so that the place of the file is itself under
  // test.
  QString dataFile() const { return m_folder.filePath(QStringLiteral("Data/Vantrel.db")); }

  bool logMentions(const QString &text) const
  {
    for (const QString &line : LogPage::instance().lines()) {
      if (line.contains(text))
        return true;
    }
    return false;
  }

  QTemporaryDir m_folder;
};

TEST_F(TablesTest, FirstStartCreatesFolderAndFourEmptyTables)
{
  TTables tables(m_folder.path());
  // Constructing the object must not touch the disk; the folder appears with OpenTables.
  ASSERT_FALSE(QDir(tables.dataFolder()).exists());
  ASSERT_TRUE(tables.OpenTables());
  EXPECT_EQ(tables.databaseFile(), dataFile());

  RawDatabase raw(dataFile());
  for (const char *table : {"WhiteList", "BlackList", "UIDLs", "DeletedMails"}) {
    EXPECT_TRUE(raw.tables().contains(QLatin1String(table))) << table;
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT Count(*) FROM %1").arg(QLatin1String(table))),
              QStringList{QStringLiteral("0")})
        << table;
  }
  // SQLite keeps write-ahead logging as a property of the file, so another connection sees it too.
  EXPECT_EQ(raw.rows(QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});
}

// What a damaged file may look like: not a database at all, or a real one (3000 White List
// entries, 2 Black List entries, 1000 seen records) cut short, with its header wiped or with
// a page of garbage in its middle.
QByteArray garbageFile(const QString &)
{
  QByteArray bytes;
  // A repeating pattern of values from 0 to 250, the same on each run. It starts with a zero byte,
  // so it cannot pass for the text that opens an SQLite file.
  for (int i = 0; i < 8192; ++i)
    bytes.append(char((i * 7919) % 251));
  return bytes;
}

// Builds a sound database, returns its bytes and removes the folder again. TTables creates the
// tables, so they have the current layout, and plain SQL fills them. An empty result means that a
// step failed, which the test checks for before it goes on.
QByteArray populatedDatabase(const QString &folder)
{
  {
    TTables tables(folder);
    if (!tables.OpenTables())
      return {};
  }
  const QString file = QDir(folder).filePath(QStringLiteral("Data/Vantrel.db"));
  {
    // The block matters: when the last connection closes, SQLite moves the write-ahead log into
    // the main file. Only then does reading this one file give all the rows.
    RawDatabase raw(file);
    // A counting prefix shared by two of the statements; its argument is the number of rows to
    // make.
    const QString numbers =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < %1) ");
    if (!raw.exec(numbers.arg(3000) +
                  QStringLiteral("INSERT INTO WhiteList (Name, Email) SELECT 'Name ' || i, "
                                 "'person' || i || '@example.com' FROM n")) ||
        !raw.exec(QStringLiteral("INSERT INTO BlackList (Name, Email) VALUES "
                                 "('Spam', 'spam@example.com'), ('Junk', 'junk@example.com')")) ||
        !raw.exec(numbers.arg(1000) + QStringLiteral("INSERT INTO UIDLs (MailBox, UIDL) "
                                                     "SELECT 'Box', 'uidl-' || i FROM n")))
      return {};
  }
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  const QByteArray bytes = f.readAll();
  f.close();
  QDir(folder).removeRecursively();
  return bytes;
}

QByteArray truncatedDatabase(const QString &folder)
{
  const QByteArray bytes = populatedDatabase(folder);
  return bytes.left(bytes.size() / 2);
}

// The first 100 bytes of an SQLite file are its header. The pages behind it keep their content,
// which is why this case expects all 3000 White List entries back.
QByteArray zeroedHeader(const QString &folder)
{
  QByteArray bytes = populatedDatabase(folder);
  return bytes.isEmpty() ? bytes : bytes.replace(0, 100, QByteArray(100, '\0'));
}

QByteArray garbagePage(const QString &folder)
{
  QByteArray bytes = populatedDatabase(folder);
  const qsizetype page = 4096;
  // The integer division rounds down to a page boundary, so one whole page is overwritten. In a
  // file of 49 pages, 49 / 2 gives 24 and the garbage starts at byte 98304.
  const qsizetype middle = bytes.size() / page / 2 * page;
  for (qsizetype i = 0; i < page && middle + i < bytes.size(); ++i)
    bytes[middle + i] = char((i * 7919) % 251);
  return bytes;
}

struct DamageCase {
  const char *name;
  // Gets a scratch folder to build in and returns the bytes of the damaged file.
  QByteArray (*make)(const QString &scratchFolder);
  // A range, because how many rows are lost depends on how SQLite laid them out over the pages.
  int minWhite, maxWhite; // White List entries saved from the file
  // If false, the checks on the other two tables are skipped; it does not claim that their rows
  // are lost.
  bool blackAndSeenSaved;
};

// Adds a parameter to the ordinary fixture, so each kind of damage runs as a test of its own with
// a fresh folder.
class DamagedDatabaseTest : public TablesTest, public ::testing::WithParamInterface<DamageCase>
{
protected:
  // The pattern finds the copies but neither the database itself nor its log files, so the size of
  // the list is the number of copies made.
  QStringList backups() const
  {
    return QDir(m_folder.filePath(QStringLiteral("Data")))
        .entryList({QStringLiteral("Vantrel.db*.BAK")}, QDir::Files, QDir::Name);
  }
  void writeData(const QByteArray &bytes) const
  {
    QDir().mkpath(m_folder.filePath(QStringLiteral("Data")));
    QFile file(dataFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
};

TEST_P(DamagedDatabaseTest, IsKeptUnderANewNameAndWhatCanBeReadIsSaved)
{
  const DamageCase &damage = GetParam();
  QTemporaryDir scratch;
  const QByteArray damaged = damage.make(scratch.path());
  ASSERT_FALSE(damaged.isEmpty());
  writeData(damaged);

  {
    // This object lives in a block of its own, so that its connection is closed before the file is
    // overwritten further down.
    TTables tables(m_folder.path());
    ASSERT_TRUE(tables.OpenTables());
    ASSERT_EQ(backups().size(), 1);
    const QString backup = m_folder.filePath(QStringLiteral("Data/") + backups().first());
    QFile kept(backup);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy must equal the damaged file byte for byte: saving the rows may not alter the
    // original, since it may hold more than could be read.
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_TRUE(tables.DamageNotice().contains(backup)) << tables.DamageNotice().toStdString();
    EXPECT_TRUE(logMentions(backup));

    const qsizetype white = tables.ListEntries(TAddressList::WhiteList).size();
    EXPECT_GE(white, damage.minWhite);
    EXPECT_LE(white, damage.maxWhite);
    // The notice must name the same number of entries as the table now holds. With nothing saved,
    // no number is asked for.
    if (white > 0) {
      EXPECT_TRUE(tables.DamageNotice().contains(QStringLiteral("%1 White List").arg(white)))
          << tables.DamageNotice().toStdString();
    }
    if (damage.blackAndSeenSaved) {
      // Looks the address up in capitals, so the new table must also ignore case. The empty entry
      // stands in when nothing is found, and the name check then fails in an orderly way.
      EXPECT_EQ(tables.FindByEmail(TAddressList::BlackList, QStringLiteral("SPAM@example.com"))
                    .value_or(TListEntry{})
                    .Name,
                QStringLiteral("Spam"));
      // The last of the 1000 records, so the saving must have got to the end of the table.
      EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("uidl-1000")), 1);
    }
    // The new file works as any other.
    EXPECT_GT(
        tables.AppendEntry(TAddressList::BlackList, QStringLiteral("x"), QStringLiteral("x@y")), 0);
    // The record counts at once, though nothing has flushed it to the file yet.
    tables.RecordSeen(QStringLiteral("Box"), QStringLiteral("u1"));
    EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("u1")), 1);
  }

  // A second damage keeps the first copy: it may be the last one of the user's lists.
  writeData(damaged);
  TTables tables(m_folder.path());
  ASSERT_TRUE(tables.OpenTables());
  // The same damage comes back over the repaired file. Two copies must now exist, so the second
  // needs a name that is still free.
  ASSERT_EQ(backups().size(), 2);
  for (const QString &name : backups()) {
    QFile kept(m_folder.filePath(QStringLiteral("Data/") + name));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged) << name.toStdString();
  }
  EXPECT_FALSE(tables.DamageNotice().isEmpty());
  // A sound file is opened as it is, without a notice.
  tables.CloseTables();
  ASSERT_TRUE(tables.OpenTables());
  EXPECT_TRUE(tables.DamageNotice().isEmpty());
  EXPECT_EQ(backups().size(), 2);
}

// With "Truncated" the upper bound of 2999 demands that some entries are lost, while "GarbagePage"
// also allows for the page lying outside the White List. The function at the end turns the case
// name into part of the test name, so names must be unique and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedDatabaseTest,
    ::testing::Values(DamageCase{"Garbage", garbageFile, 0, 0, false},
                      DamageCase{"Truncated", truncatedDatabase, 1, 2999, false},
                      DamageCase{"ZeroedHeader", zeroedHeader, 3000, 3000, true},
                      DamageCase{"GarbagePage", garbagePage, 1, 3000, true}),
    [](const ::testing::TestParamInfo<DamageCase> &testCase) {
      return std::string(testCase.param.name);
    });

TEST_F(TablesTest, OldDeletedMailsGainsReasonAfterBackup)
{
  QDir().mkpath(m_folder.filePath(QStringLiteral("Data")));
  {
    RawDatabase raw(dataFile());
    // The older layout, with seven columns and no Reason. The raw connection is closed before
    // TTables opens the file and upgrades it.
    ASSERT_TRUE(raw.exec(QStringLiteral(
        "CREATE TABLE DeletedMails (DeletionDate REAL, MailBox TEXT, \"From\" TEXT, \"To\" TEXT, "
        "Subject TEXT, Size INTEGER, \"Date\" REAL)")));
    ASSERT_TRUE(
        raw.exec(QStringLiteral("INSERT INTO DeletedMails VALUES "
                                "(45000.5, 'Box', 'a@b', 'c@d', 'Old one', 1234, 44999.25)")));
  }

  TTables tables(m_folder.path());
  ASSERT_TRUE(tables.OpenTables());

  const QList<TDeletedMail> rows = tables.ReadDeleted();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].Subject, QStringLiteral("Old one"));
  EXPECT_EQ(rows[0].Size, 1234);
  EXPECT_DOUBLE_EQ(rows[0].Date, 44999.25);
  // The row from before the upgrade gets an empty reason, and its other values come through
  // unchanged.
  EXPECT_EQ(rows[0].Reason, QString());
  EXPECT_TRUE(tables.AppendDeleted(TDeletedMail{
      45001, QStringLiteral("Box"), {}, {}, {}, 1, 45000, QStringLiteral("Bad rule")}));
  EXPECT_EQ(tables.ReadDeleted().last().Reason, QStringLiteral("Bad rule"));

  // The copy holds the old table as it was.
  const QStringList copies = QDir(m_folder.filePath(QStringLiteral("Data")))
                                 .entryList({QStringLiteral("Vantrel.db*.BAK")}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  RawDatabase backup(m_folder.filePath(QStringLiteral("Data/") + copies.first()));
  // Seven fields and not eight: the copy was made before the column was added.
  EXPECT_EQ(backup.rows(QStringLiteral("SELECT * FROM DeletedMails")),
            QStringList{QStringLiteral("45000.5|Box|a@b|c@d|Old one|1234|44999.25")});
}

TEST_F(TablesTest, SeenRecordsMatchUidlExactlyAndReachOtherConnections)
{
  TTables tables(m_folder.path());
  ASSERT_TRUE(tables.OpenTables());
  tables.RecordSeen(QStringLiteral("Box"), QStringLiteral("AbC"));
  tables.RecordSeen(QStringLiteral("Other"), QStringLiteral("AbC"));
  tables.RecordSeen(QStringLiteral("Box"), QStringLiteral("abc"));
  // Account and UIDL must both match, and the case of the UIDL counts. Two spellings are recorded
  // for "Box", and a third, "ABC", is still unknown.
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("AbC")), 1);
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("abc")), 1);
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("ABC")), 0);
  // Another account's server may hand out the same UIDL for another message.
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Other"), QStringLiteral("AbC")), 1);
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Third"), QStringLiteral("AbC")), 0);
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Other"), QStringLiteral("abc")), 0);

  // The batch is committed once the event loop runs again, without any call from the caller.
  RawDatabase raw(dataFile());
  // The macro runs the event loop while it waits, which gives the delayed commit its chance. A
  // plain comparison here could run before the rows are written.
  QTRY_COMPARE_WITH_TIMEOUT(
      raw.rows(QStringLiteral("SELECT MailBox, UIDL FROM UIDLs ORDER BY UIDL, MailBox")),
      (QStringList{QStringLiteral("Box|AbC"), QStringLiteral("Other|AbC"),
                   QStringLiteral("Box|abc")}),
      10000);

  tables.RecordSeen(QStringLiteral("Box"), QStringLiteral("later"));
  // Writes out what is pending: the other connection sees the fourth row immediately afterwards,
  // without an event loop.
  tables.ReopenSeen();
  EXPECT_EQ(raw.rows(QStringLiteral("SELECT Count(*) FROM UIDLs")),
            QStringList{QStringLiteral("4")});

  // Rows another program commits count too, and one it deletes stops counting.
  ASSERT_TRUE(
      raw.exec(QStringLiteral("INSERT INTO UIDLs (MailBox, UIDL) VALUES ('Box', 'outside')")));
  ASSERT_TRUE(raw.exec(QStringLiteral("DELETE FROM UIDLs WHERE UIDL = 'later'")));
  // Repeated until it holds, because a change made by another connection need not show at once.
  QTRY_COMPARE_WITH_TIMEOUT(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("outside")), 1,
                            10000);
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("later")), 0);

  // A large check's worth goes in whole, several rows per statement and the rest one by one.
  for (int i = 0; i < 123; ++i)
    tables.RecordSeen(QStringLiteral("Box"), QStringLiteral("bulk%1").arg(i));
  tables.ReopenSeen();
  // The total finds lost rows and the distinct count finds repeated ones, so both together show
  // that the batches meet without gap or overlap.
  EXPECT_EQ(raw.rows(QStringLiteral("SELECT Count(*), Count(DISTINCT UIDL) FROM UIDLs "
                                    "WHERE UIDL LIKE 'bulk%'")),
            QStringList{QStringLiteral("123|123")});
}

TEST_F(TablesTest, CleanupSeenRemovesOnlyThatAccountsVanishedRows)
{
  TTables tables(m_folder.path());
  ASSERT_TRUE(tables.OpenTables());
  for (const char *uidl : {"u1", "u2", "u3"})
    tables.RecordSeen(QStringLiteral("Box"), QLatin1String(uidl));
  tables.RecordSeen(QStringLiteral("Other"), QStringLiteral("o1"));

  // An empty list from the server removes nothing. Taking it to mean that every message is gone
  // would wipe the account's records.
  tables.CleanupSeen(QStringLiteral("Box"), {});
  tables.ReopenSeen();
  RawDatabase raw(dataFile());
  EXPECT_EQ(raw.rows(QStringLiteral("SELECT Count(*) FROM UIDLs")),
            QStringList{QStringLiteral("4")});

  // Here "u1" and "u3" are missing from the server's list and go. "u2" is listed twice and stays
  // as one row, "new" is not recorded by the cleanup, and the other account is left alone.
  tables.CleanupSeen(QStringLiteral("Box"),
                     {QStringLiteral("u2"), QStringLiteral("new"), QStringLiteral("u2")});
  EXPECT_EQ(raw.rows(QStringLiteral("SELECT MailBox, UIDL FROM UIDLs ORDER BY UIDL")),
            (QStringList{QStringLiteral("Other|o1"), QStringLiteral("Box|u2")}));
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("u1")), 0);
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("u2")), 1);
  // The scratch list does not leak into the next cleanup of another account.
  tables.CleanupSeen(QStringLiteral("Other"), {QStringLiteral("o1")});
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Other"), QStringLiteral("o1")), 1);

  // Many vanished rows go in many rows per statement; a row in a full batch and one in the
  // rest both go. A UIDL that differs in case only is another message's.
  for (const char *uidl : {"u1", "u3"})
    tables.RecordSeen(QStringLiteral("Box"), QLatin1String(uidl));
  // These records are still waiting to be written when CleanupSeen is called below, so the cleanup
  // has to cover pending rows as well as stored ones.
  for (int i = 0; i < 120; ++i)
    tables.RecordSeen(QStringLiteral("Box"), QStringLiteral("gone%1").arg(i));
  tables.RecordSeen(QStringLiteral("Box"), QStringLiteral("Case"));
  QStringList server;
  for (int i = 0; i < 120; ++i)
    server.append(QStringLiteral("s%1").arg(i));
  // Two known UIDLs are placed far apart in the list, and only they survive. "u2" is no longer
  // listed and goes as well, and so does "Case", because the server has only "case".
  server[10] = QStringLiteral("u1");
  server[110] = QStringLiteral("u3");
  server[60] = QStringLiteral("case");
  tables.CleanupSeen(QStringLiteral("Box"), server);
  EXPECT_EQ(raw.rows(QStringLiteral("SELECT UIDL FROM UIDLs WHERE MailBox = 'Box' ORDER BY UIDL")),
            (QStringList{QStringLiteral("u1"), QStringLiteral("u3")}));
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("gone7")), 0);
  EXPECT_EQ(raw.rows(QStringLiteral("SELECT Count(*) FROM UIDLs WHERE MailBox = 'Other'")),
            QStringList{QStringLiteral("1")});
}

// Used as a LIKE pattern, "50%_off" would also match "50xyoff", with "x" for the percent sign and
// "y" for the underscore. That account must keep its name, so the old name has to be compared as
// plain text. The quotes show the same for names placed in a statement, on the old side and on the
// new.
TEST_F(TablesTest, RenameSeenHandlesQuotesAndWildcards)
{
  TTables tables(m_folder.path());
  ASSERT_TRUE(tables.OpenTables());
  tables.RecordSeen(QStringLiteral("Home"), QStringLiteral("h1"));
  tables.RecordSeen(QStringLiteral("O'Brien"), QStringLiteral("b1"));
  tables.RecordSeen(QStringLiteral("50%_off"), QStringLiteral("p1"));
  tables.RecordSeen(QStringLiteral("50xyoff"), QStringLiteral("p2"));

  const QString sql = QStringLiteral("SELECT MailBox, UIDL FROM UIDLs ORDER BY UIDL");
  RawDatabase raw(dataFile());
  tables.RenameSeen(QStringLiteral("Home"), QStringLiteral("Kid's box"));
  tables.RenameSeen(QStringLiteral("O'Brien"), QStringLiteral("Work"));
  tables.RenameSeen(QStringLiteral("50%_off"), QStringLiteral("Sale"));
  EXPECT_EQ(raw.rows(sql), (QStringList{QStringLiteral("Work|b1"), QStringLiteral("Kid's box|h1"),
                                        QStringLiteral("Sale|p1"), QStringLiteral("50xyoff|p2")}));
}

TEST_F(TablesTest, ListLookupsTakeQuotesAsCharacters)
{
  TTables tables(m_folder.path());
  ASSERT_TRUE(tables.OpenTables());
  const QString address = QStringLiteral("o'neil@example.com");
  tables.AppendEntry(TAddressList::WhiteList, QStringLiteral("Pat O'Neil"),
                     QStringLiteral("O'Neil@Example.com"));
  tables.AppendEntry(TAddressList::WhiteList, QStringLiteral("Work"), address);
  tables.AppendEntry(TAddressList::BlackList, QStringLiteral("Spam 'R' Us"), QString());
  tables.AppendEntry(TAddressList::BlackList, QStringLiteral("x"),
                     QStringLiteral("a_b%c@spam.test"));

  // Blanks around the address and its letter case are ignored. Both entries match and come in the
  // order in which they were added.
  const QList<TListEntry> white = tables.WhiteListByEmail(QStringLiteral("  O'NEIL@example.COM "));
  ASSERT_EQ(white.size(), 2);
  EXPECT_EQ(white[0].Name, QStringLiteral("Pat O'Neil"));
  EXPECT_EQ(white[1].Name, QStringLiteral("Work"));

  // The address is in the White List only, so the look-up must stay within the list it is given.
  EXPECT_FALSE(tables.FindByEmail(TAddressList::BlackList, address).has_value());
  EXPECT_EQ(tables.FindByEmail(TAddressList::WhiteList, QStringLiteral("O'NEIL@EXAMPLE.COM"))->Name,
            QStringLiteral("Pat O'Neil"));
  EXPECT_EQ(tables.FindByName(TAddressList::BlackList, QStringLiteral("spam 'r' us"))->Email,
            QString());
  // The whole text is taken as an address, which no entry has. Put into the statement as SQL, it
  // would match every row.
  EXPECT_TRUE(tables.WhiteListByEmail(QStringLiteral("' OR '1'='1")).isEmpty());
  EXPECT_FALSE(tables.FindByName(TAddressList::BlackList, QStringLiteral("%")).has_value());

  // The filter of the options pages takes % and _ literally and ignores case.
  EXPECT_EQ(tables.ListEntries(TAddressList::BlackList, QStringLiteral("B%C")).size(), 1);
  EXPECT_EQ(tables.ListEntries(TAddressList::BlackList, QStringLiteral("%")).size(), 1);
  EXPECT_EQ(tables.ListEntries(TAddressList::WhiteList, QStringLiteral("_")).size(), 0);
  EXPECT_EQ(tables.ListEntries(TAddressList::WhiteList, QStringLiteral("o'n")).size(), 2);
}

TEST_F(TablesTest, DeletedMailsFilterByKeywordAndWholeDays)
{
  TTables tables(m_folder.path());
  ASSERT_TRUE(tables.OpenTables());
  // Dates are stored as days since 30 December 1899, with the time as the fraction. 10 March 2024
  // is 45361, so its noon is 45361.5.
  const double day = QDate(1899, 12, 30).daysTo(QDate(2024, 3, 10));
  auto add = [&](double when, const char *from, const char *subject) {
    tables.AppendDeleted(TDeletedMail{when,
                                      QStringLiteral("Box"),
                                      QLatin1String(from),
                                      {},
                                      QLatin1String(subject),
                                      10,
                                      when,
                                      {}});
  };
  // About a quarter of an hour before the day begins; the other three are noon, the midnight that
  // ends the day, and a quarter of an hour after that.
  add(day - 0.01, "early@x", "Cheap PILLS");
  add(day + 0.5, "mid@x", "100% off");
  add(day + 1.0, "midnight@x", "hello");
  add(day + 1.01, "late@x", "hello");

  // Joins the From fields of the rows found, which differ from one another and so identify the
  // rows.
  auto subjects = [&](const TDeletedFilter &filter) {
    QStringList result;
    for (const TDeletedMail &row : tables.ReadDeleted(filter))
      result << row.From;
    return result.join(QLatin1Char(',')).toStdString();
  };
  const QDate march10(2024, 3, 10);
  EXPECT_EQ(subjects({}), "early@x,mid@x,midnight@x,late@x");
  // The keyword is searched for in the subject here and in the sender with "MID" below. A keyword
  // of blanks counts as none.
  EXPECT_EQ(subjects({QStringLiteral("pills"), false, {}, {}}), "early@x");
  EXPECT_EQ(subjects({QStringLiteral("%"), false, {}, {}}), "mid@x");
  EXPECT_EQ(subjects({QStringLiteral("  "), false, {}, {}}), "early@x,mid@x,midnight@x,late@x");
  // First and last day are the same, and the whole day is covered, including the midnight at its
  // end: a row at day + 1.0 still belongs, one at day + 1.01 does not.
  EXPECT_EQ(subjects({{}, true, march10, march10}), "mid@x,midnight@x");
  EXPECT_EQ(subjects({QStringLiteral("MID"), true, march10, march10}), "mid@x,midnight@x");
  EXPECT_TRUE(tables.ClearDeleted());
  EXPECT_EQ(subjects({}), "");
}

// The address book worker appends from its own thread and connection while the rules look
// addresses up on the main thread; neither side may fail or miss a row.
TEST_F(TablesTest, WorkerThreadAppendsWhileMainThreadLooksUp)
{
  TTables tables(m_folder.path());
  ASSERT_TRUE(tables.OpenTables());
  tables.AppendEntry(TAddressList::WhiteList, QStringLiteral("Known"),
                     QStringLiteral("known@example.com"));

  constexpr int kEntries = 400;
  std::atomic<int> appended{0};
  // Set by the worker and read here after the wait. If attaching fails, the worker's loop does not
  // run and the checks at the end report it.
  std::atomic<bool> attached{false};
  const QString folder = m_folder.path();
  std::unique_ptr<QThread> worker(QThread::create([&] {
    // Created inside the thread because a Qt database connection may be used only by the thread
    // that made it. AttachTables joins the database that the main thread has already opened.
    TTables workerTables(folder);
    attached = workerTables.AttachTables();
    for (int i = 0; attached && i < kEntries; ++i) {
      if (workerTables.AppendEntryIfNoEmail(TAddressList::WhiteList, QStringLiteral("N%1").arg(i),
                                            QStringLiteral("w%1@example.com").arg(i)))
        ++appended;
    }
  }));
  worker->start();

  int lookups = 0;
  int misses = 0;
  // The second condition guarantees one pass even if the worker is done before the loop starts;
  // the check for "seen0" at the end depends on it.
  while (!worker->isFinished() || lookups == 0) {
    if (tables.WhiteListByEmail(QStringLiteral("Known@Example.com")).size() != 1)
      ++misses;
    tables.RecordSeen(QStringLiteral("Box"), QStringLiteral("seen%1").arg(lookups));
    // Flushing in each pass makes the main thread write too, so that both connections compete for
    // SQLite's single write lock.
    tables.FlushSeen();
    ++lookups;
  }
  // The worker uses local variables by reference, so it must have ended before they are read for
  // the results or go out of scope.
  worker->wait();

  EXPECT_TRUE(attached);
  EXPECT_EQ(misses, 0);
  EXPECT_EQ(appended, kEntries);
  EXPECT_EQ(tables.ListEntries(TAddressList::WhiteList).size(), kEntries + 1);
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("seen0")), 1);
  EXPECT_FALSE(logMentions(QStringLiteral("failed")));
}

// The lists are looked up in a copy held in memory; it must answer exactly as the tables do
// (letter case folded for A-Z only, entries in ID order) through appends, changes and deletes
// made by this object and by another connection, inside and outside a batch of look-ups.
TEST_F(TablesTest, ListLookupsAnswerAsTheTableThroughEveryWrite)
{
  TTables tables(m_folder.path());
  ASSERT_TRUE(tables.OpenTables());
  RawDatabase raw(dataFile());
  const QString table = QStringLiteral("BlackList");
  const TAddressList list = TAddressList::BlackList;
  // Few and similar texts, so that keys repeat, differ only in case, and differ in a letter
  // beyond ASCII whose case the tables do not fold.
  const QStringList texts = {QString(),
                             QStringLiteral("a@x"),
                             QStringLiteral("A@X"),
                             QStringLiteral("\u00e4@x"),
                             QStringLiteral("\u00c4@x"),
                             QStringLiteral("b@x"),
                             QStringLiteral("Pat")};
  QRandomGenerator random(4711);
  auto pick = [&] { return texts.at(int(random.bounded(int(texts.size())))); };
  // Takes the ID of a stored row, as seen by the other connection. In an empty table it returns 1,
  // and the change or deletion then finds no row.
  auto anyId = [&] {
    const QList<qint64> all = raw.ids(QStringLiteral("SELECT ID FROM BlackList"));
    return all.isEmpty() ? qint64(1) : all.at(int(random.bounded(int(all.size()))));
  };
  // A null QString would be bound as SQL NULL, which "=" never matches. Turning it into an empty
  // text makes the raw statements store and search for what the look-ups treat as empty.
  auto stored = [](const QString &text) { return text.isNull() ? QStringLiteral("") : text; };

  for (int step = 0; step < 300; ++step) {
    // The last ten of every fifty steps look up within a batch, which makes 60 of the 300 steps.
    const bool batch = step % 50 >= 40;
    // Of seven equally likely outcomes three insert, two change and two delete, so the table tends
    // to grow. Four come through TTables and three through the other connection, whose writes the
    // copy in memory has to notice by itself.
    switch (random.bounded(7)) {
    case 0:
    case 1:
      ASSERT_GT(tables.AppendEntry(list, pick(), pick()), 0);
      break;
    case 2:
      tables.UpdateEntry(list, TListEntry{anyId(), pick(), pick()});
      break;
    case 3:
      tables.DeleteEntry(list, anyId());
      break;
    case 4:
      raw.ids(QStringLiteral("INSERT INTO %1 (Name, Email) VALUES (?, ?)").arg(table),
              {stored(pick()), stored(pick())});
      break;
    case 5:
      raw.ids(QStringLiteral("UPDATE %1 SET Email = ? WHERE ID = ?").arg(table),
              {stored(pick()), anyId()});
      break;
    default:
      raw.ids(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(table), {anyId()});
      break;
    }
    // Inside a batch the database is asked once, at its first look-up.
    if (batch)
      tables.BeginListLookups();
    // Asks for all texts after every step, not just the one changed, so that an entry left under
    // its old key is found out as well.
    for (const QString &key : texts) {
      QList<qint64> byEmail;
      for (const TListEntry &entry : tables.FindAllByEmail(list, key))
        byEmail << entry.ID;
      // The database gives the expected answer: NOCASE folds A to Z only, so the two spellings
      // with an umlaut stay different keys.
      const QList<qint64> expected = raw.ids(
          QStringLiteral("SELECT ID FROM %1 WHERE Email = ? COLLATE NOCASE ORDER BY ID").arg(table),
          {stored(key)});
      ASSERT_EQ(byEmail, expected) << "step " << step << " email " << key.toStdString();
      const QList<qint64> named = raw.ids(
          QStringLiteral("SELECT ID FROM %1 WHERE Name = ? COLLATE NOCASE ORDER BY ID").arg(table),
          {stored(key)});
      // Returns one entry, which must be the one with the lowest ID. Zero stands for "none" on
      // both sides; it cannot be a real ID, as appending gives numbers above 0.
      const std::optional<TListEntry> first = tables.FindByName(list, key);
      ASSERT_EQ(first ? first->ID : qint64(0), named.isEmpty() ? qint64(0) : named.first())
          << "step " << step << " name " << key.toStdString();
    }
    if (batch)
      tables.EndListLookups();
  }
  EXPECT_GT(tables.ListIndexMemory(), 0);
  EXPECT_FALSE(logMentions(QStringLiteral("failed")));
}

} // namespace

// Two checks at once (two connections, or two programs) each record what they saw; a table
// from a version that wrote such copies loses them when opened.
TEST_F(TablesTest, EachAccountAndUidlIsRecordedOnce)
{
  QDir().mkpath(m_folder.filePath(QStringLiteral("Data")));
  {
    RawDatabase raw(dataFile());
    // An older table without a rule against repeated rows. It holds one record three times, and
    // also "U1", which differs from "u1" in case and is another message.
    ASSERT_TRUE(raw.exec(QStringLiteral("CREATE TABLE UIDLs (MailBox TEXT NOT NULL DEFAULT '', "
                                        "UIDL TEXT NOT NULL DEFAULT '')")));
    ASSERT_TRUE(raw.exec(QStringLiteral(
        "INSERT INTO UIDLs VALUES ('Box', 'u1'), ('Box', 'u1'), ('Box', 'u1'), ('Box', 'u2'), "
        "('Other', 'u1'), ('Box', 'U1')")));
  }
  TTables first(m_folder.path());
  ASSERT_TRUE(first.OpenTables());
  RawDatabase raw(dataFile());
  // Counts the rows for each account and UIDL, so a repeated record shows as a number above 1
  // instead of being hidden by the grouping.
  const QString rows =
      QStringLiteral("SELECT MailBox, UIDL, Count(*) FROM UIDLs GROUP BY MailBox, UIDL "
                     "ORDER BY MailBox, UIDL");
  EXPECT_EQ(raw.rows(rows), (QStringList{"Box|U1|1", "Box|u1|1", "Box|u2|1", "Other|u1|1"}));

  TTables second(m_folder.path());
  ASSERT_TRUE(second.AttachTables());
  // Neither object has written yet, so both find "u3" unknown and both record it. The second flush
  // then meets a row that is already there and must pass over it without losing the others.
  for (TTables *tables : {&first, &second}) {
    EXPECT_EQ(tables->CountSeen(QStringLiteral("Box"), QStringLiteral("u3")), 0);
    for (const char *uidl : {"u3", "u1"})
      tables->RecordSeen(QStringLiteral("Box"), QLatin1String(uidl));
  }
  first.FlushSeen();
  second.FlushSeen();
  EXPECT_EQ(raw.rows(rows),
            (QStringList{"Box|U1|1", "Box|u1|1", "Box|u2|1", "Box|u3|1", "Other|u1|1"}));
  // A rename onto an account that saw the same message keeps one record of it.
  first.RenameSeen(QStringLiteral("Other"), QStringLiteral("Box"));
  // "Other" had "u1" and so did "Box": the renamed row would be a duplicate, so it disappears and
  // the count stays at 1.
  EXPECT_EQ(raw.rows(rows), (QStringList{"Box|U1|1", "Box|u1|1", "Box|u2|1", "Box|u3|1"}));
  EXPECT_EQ(first.CountSeen(QStringLiteral("Other"), QStringLiteral("u1")), 0);
}

// The tables hold the user's lists and what the user read: nobody else may read them, whatever
// the umask, and also when an older version left them open to others.
TEST_F(TablesTest, FolderAndFilesAreTheUsersAlone)
{
  const QString old = m_folder.filePath(QStringLiteral("Old"));
  // With no umask to help, the modes found are those the code sets. It stays 0 to the end of the
  // loop because SQLite creates its log files while the tables are in use.
  const mode_t umaskBefore = ::umask(0);
  QStringList modes;
  {
    QDir().mkpath(old + QStringLiteral("/Data"));
    ::chmod(QFile::encodeName(old + QStringLiteral("/Data")).constData(), 0777);
    {
      RawDatabase raw(old + QStringLiteral("/Data/Vantrel.db"));
      raw.exec(QStringLiteral("CREATE TABLE t (x)"));
    }
    // The first base does not exist at all, so its parent folder must be created with the right
    // mode too. The second was prepared above with an open Data folder, and its modes have to be
    // tightened.
    for (const QString &base : {m_folder.filePath(QStringLiteral("New/App")), old}) {
      TTables tables(base);
      ASSERT_TRUE(tables.OpenTables());
      tables.RecordSeen(QStringLiteral("Box"), QStringLiteral("u1"));
      // Writing a record makes sure that the two log files exist while the connection is open, so
      // that their modes can be read.
      tables.FlushSeen();
      for (const QString &path :
           {m_folder.filePath(QStringLiteral("New")), base, tables.dataFolder(),
            tables.databaseFile(), tables.databaseFile() + QStringLiteral("-wal"),
            tables.databaseFile() + QStringLiteral("-shm")}) {
        if (path == old)
          continue; // not made by the tables
        // Zeroed, so a file that is missing appears as mode 0 instead of a chance value.
        struct stat info {
        };
        ::stat(QFile::encodeName(path).constData(), &info);
        modes << QStringLiteral("%1 %2")
                     .arg(QFileInfo(path).fileName())
                     .arg(info.st_mode & 0777, 3, 8);
      }
    }
  }
  ::umask(umaskBefore);
  // Six entries for the new folder and five for the old one. "New" is listed again in the second
  // round because its path is looked at each time, while the old base itself is skipped.
  EXPECT_EQ(modes, (QStringList{"New 700", "App 700", "Data 700", "Vantrel.db 600",
                                "Vantrel.db-wal 600", "Vantrel.db-shm 600", "New 700", "Data 700",
                                "Vantrel.db 600", "Vantrel.db-wal 600", "Vantrel.db-shm 600"}));
}

// A full disk: the file may not grow. The seen records that cannot be written are reported
// with their accounts, and none of them counts as seen.
TEST_F(TablesTest, SeenRecordsThatCannotBeWrittenAreReported)
{
  TTables tables(m_folder.path());
  ASSERT_TRUE(tables.OpenTables());
  tables.RecordSeen(QStringLiteral("Box"), QStringLiteral("before"));
  tables.FlushSeen();
  QList<QStringList> failures;
  // Connected without a receiver object, so the function runs during the write that fails, and the
  // list is filled when the call returns.
  QObject::connect(&tables, &TTables::SeenWriteFailed,
                   [&failures](const QStringList &accounts, const QString &error) {
                     failures.append(accounts);
                     EXPECT_FALSE(error.isEmpty());
                   });
  {
    // Set to the present size of the write-ahead log, so the log cannot grow. The object's block
    // bounds the shortage, and the checks after it run without the limit.
    TFileSizeLimit full(QFileInfo(dataFile() + QStringLiteral("-wal")).size());
    for (int i = 0; i < 3000; ++i)
      tables.RecordSeen(i % 2 ? QStringLiteral("Box") : QStringLiteral("Other"),
                        QStringLiteral("a rather long UIDL number %1").arg(i));
    tables.FlushSeen();
    // The cleanup would have to delete "before", which also needs a write. It fails as well and is
    // reported for its own account alone.
    tables.CleanupSeen(QStringLiteral("Box"), {QStringLiteral("other")});
  }
  // The first report names each account once, in the order in which they were recorded: i = 0 goes
  // to "Other" and i = 1 to "Box".
  EXPECT_EQ(failures, (QList<QStringList>{{"Other", "Box"}, {"Box"}}));
  // Number 1 was recorded for "Box" and then lost with the failed write, so it may not count as
  // seen. The record stored earlier must still count, in memory and in the file.
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("a rather long UIDL number 1")),
            0);
  EXPECT_EQ(tables.CountSeen(QStringLiteral("Box"), QStringLiteral("before")), 1);
  RawDatabase raw(dataFile());
  EXPECT_EQ(raw.rows(QStringLiteral("SELECT UIDL FROM UIDLs")), QStringList{"before"});
}
