#include "store/TTables.h"

#include "app/ProgramFolders.h"
#include "platform/LogPage.h"
#include "store/TListIndex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <atomic>
#include <limits>

namespace
{

const QString kDatabaseName = QStringLiteral("Vantrel.db");
const QString kBackupSuffix = QStringLiteral(".BAK");
constexpr int kBusyTimeoutMs = 10000;

// SQLite index names are global to the file, so each list's indexes carry its table name.
const QStringList kSchema = {
    QStringLiteral("CREATE TABLE IF NOT EXISTS WhiteList (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "Name TEXT NOT NULL DEFAULT '', Email TEXT NOT NULL DEFAULT '')"),
    QStringLiteral(
        "CREATE INDEX IF NOT EXISTS WhiteList_ByEmail ON WhiteList (Email COLLATE NOCASE)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS WhiteList_ByName ON WhiteList (Name)"),
    // The rules look names up ignoring case; without an index of that collation every
    // look-up reads the whole list.
    QStringLiteral(
        "CREATE INDEX IF NOT EXISTS WhiteList_ByNameNoCase ON WhiteList (Name COLLATE NOCASE)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS BlackList (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "Name TEXT NOT NULL DEFAULT '', Email TEXT NOT NULL DEFAULT '')"),
    QStringLiteral(
        "CREATE INDEX IF NOT EXISTS BlackList_ByEmail ON BlackList (Email COLLATE NOCASE)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS BlackList_ByName ON BlackList (Name)"),
    QStringLiteral(
        "CREATE INDEX IF NOT EXISTS BlackList_ByNameNoCase ON BlackList (Name COLLATE NOCASE)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS UIDLs (MailBox TEXT NOT NULL DEFAULT '', "
                   "UIDL TEXT NOT NULL DEFAULT '')"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS UIDLs_ByMailBox ON UIDLs (MailBox)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS UIDLs_ByUIDL ON UIDLs (UIDL COLLATE NOCASE)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS DeletedMails (DeletionDate REAL NOT NULL DEFAULT 0, "
                   "MailBox TEXT NOT NULL DEFAULT '', \"From\" TEXT NOT NULL DEFAULT '', "
                   "\"To\" TEXT NOT NULL DEFAULT '', Subject TEXT NOT NULL DEFAULT '', "
                   "Size INTEGER NOT NULL DEFAULT 0, \"Date\" REAL NOT NULL DEFAULT 0, "
                   "Reason TEXT NOT NULL DEFAULT '')"),
    // A change counter per address list, moved by every insert, update and delete whoever
    // makes it, so that the in-memory copies of the lists can tell whether a list changed
    // without reading it again.
    QStringLiteral("CREATE TABLE IF NOT EXISTS ListVersions (List TEXT PRIMARY KEY, "
                   "Version INTEGER NOT NULL DEFAULT 0)"),
    QStringLiteral("INSERT OR IGNORE INTO ListVersions (List, Version) "
                   "VALUES ('WhiteList', 0), ('BlackList', 0)"),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS WhiteList_Inserted AFTER INSERT ON WhiteList "
                   "BEGIN UPDATE ListVersions SET Version = Version + 1 WHERE List = 'WhiteList'; "
                   "END"),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS WhiteList_Updated AFTER UPDATE ON WhiteList "
                   "BEGIN UPDATE ListVersions SET Version = Version + 1 WHERE List = 'WhiteList'; "
                   "END"),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS WhiteList_Deleted AFTER DELETE ON WhiteList "
                   "BEGIN UPDATE ListVersions SET Version = Version + 1 WHERE List = 'WhiteList'; "
                   "END"),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS BlackList_Inserted AFTER INSERT ON BlackList "
                   "BEGIN UPDATE ListVersions SET Version = Version + 1 WHERE List = 'BlackList'; "
                   "END"),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS BlackList_Updated AFTER UPDATE ON BlackList "
                   "BEGIN UPDATE ListVersions SET Version = Version + 1 WHERE List = 'BlackList'; "
                   "END"),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS BlackList_Deleted AFTER DELETE ON BlackList "
                   "BEGIN UPDATE ListVersions SET Version = Version + 1 WHERE List = 'BlackList'; "
                   "END"),
};

QString tableName(TAddressList list)
{
  return list == TAddressList::WhiteList ? QStringLiteral("WhiteList")
                                         : QStringLiteral("BlackList");
}

int listIndex(TAddressList list)
{
  return list == TAddressList::WhiteList ? 0 : 1;
}

// A LIKE pattern that finds text as a plain substring: the wildcards typed by the user are
// literal characters.
QString containsPattern(const QString &text)
{
  QString escaped = text;
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
  escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// A null QString binds as SQL NULL, which the NOT NULL text columns refuse; an absent name or
// address is stored as empty text.
QVariant text(const QString &value)
{
  return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

double dayNumber(const QDate &day)
{
  return static_cast<double>(QDate(1899, 12, 30).daysTo(day));
}

QString nextConnectionName()
{
  static std::atomic<int> counter{0};
  return QStringLiteral("vantrel-tables-%1").arg(++counter);
}

// SQLITE_CORRUPT and SQLITE_NOTADB, in the low byte of the extended result codes.
bool isDamage(const QSqlError &error)
{
  bool ok = false;
  const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
  return ok && (code == 11 || code == 26);
}

// The reason of the last failed statement of this thread, for the reports of failed writes.
thread_local QString t_lastFailure;

void logFailure(const QString &what, const QSqlError &error)
{
  t_lastFailure = error.text();
  LogLine(QStringLiteral("Tables: %1 failed: %2").arg(what, error.text()));
}

// Runs a prepared statement with its bound values. A statement that returns no rows is reset
// at once: a pending statement can keep its implicit transaction, and with it the lock, open.
bool run(QSqlQuery &query, const QString &what)
{
  const bool ok = query.exec();
  if (!ok)
    logFailure(what, query.lastError());
  if (!ok || !query.isSelect())
    query.finish();
  return ok;
}

// Inserts rows 0 to count - 1: rowsPerMany of them per run of many while enough are left, the
// rest one per run of one. bind(query, i) binds row i's values. False at the first failure.
// Many rows per statement: the per-statement work of the driver, not SQLite, is the cost.
template <typename Bind>
bool runRows(qsizetype count, qsizetype rowsPerMany, QSqlQuery &many, QSqlQuery &one,
             const QString &what, Bind bind)
{
  bool ok = true;
  qsizetype next = 0;
  for (; ok && count - next >= rowsPerMany; next += rowsPerMany) {
    for (qsizetype i = next; i < next + rowsPerMany; ++i)
      bind(many, i);
    ok = run(many, what);
  }
  for (; ok && next < count; ++next) {
    bind(one, next);
    ok = run(one, what);
  }
  return ok;
}

// Runs a prepared statement that changes rows; how many it changed, or -1 when it failed.
// The count is only there while the statement is active, so it is taken before the reset.
int runCounting(QSqlQuery &query, const QString &what)
{
  if (!query.exec()) {
    logFailure(what, query.lastError());
    query.finish();
    return -1;
  }
  const int changed = query.numRowsAffected();
  query.finish();
  return changed;
}

TListEntry entryFrom(const QSqlQuery &query)
{
  return TListEntry{query.value(0).toLongLong(), query.value(1).toString(),
                    query.value(2).toString()};
}

QList<TListEntry> readEntries(QSqlQuery &query, const QString &what)
{
  QList<TListEntry> entries;
  if (!run(query, what))
    return entries;
  while (query.next())
    entries.append(entryFrom(query));
  query.finish();
  return entries;
}

} // namespace

// Every statement the program runs, prepared once per connection.
struct TTables::Statements {
  explicit Statements(const QSqlDatabase &db)
      : beginImmediate(db), commit(db), rollback(db), insertSeen(db), insertSeenMany(db),
        allSeen(db), dataVersion(db), renameSeen(db), accountSeen(db), deleteSeen(db),
        deleteSeenMany(db), appendDeleted(db), readDeleted(db),
        clearDeleted(db), byEmail{QSqlQuery(db), QSqlQuery(db)},
        byName{QSqlQuery(db), QSqlQuery(db)}, append{QSqlQuery(db), QSqlQuery(db)},
        update{QSqlQuery(db), QSqlQuery(db)}, remove{QSqlQuery(db), QSqlQuery(db)},
        listAll{QSqlQuery(db), QSqlQuery(db)}, listFiltered{QSqlQuery(db), QSqlQuery(db)},
        listVersion(db), rowsAfter{QSqlQuery(db), QSqlQuery(db)}
  {
  }

  bool prepare();

  QSqlQuery beginImmediate, commit, rollback;
  QSqlQuery insertSeen, insertSeenMany, allSeen, dataVersion, renameSeen;
  QSqlQuery accountSeen, deleteSeen, deleteSeenMany;
  QSqlQuery appendDeleted, readDeleted, clearDeleted;
  QSqlQuery byEmail[2], byName[2], append[2], update[2], remove[2], listAll[2], listFiltered[2];
  QSqlQuery listVersion, rowsAfter[2];
};

// The in-memory copies of the two lists, and what is known of the database they copy.
struct TTables::ListIndexes {
  TListIndex Lists[2];
  bool Built[2] = {false, false};
  qint64 DataVersion = -1;
  int BatchDepth = 0;
  bool CheckedInBatch = false;
};

namespace
{

bool prepareOne(QSqlQuery &query, const QString &sql)
{
  if (query.prepare(sql))
    return true;
  logFailure(QStringLiteral("preparing \"%1\"").arg(sql), query.lastError());
  return false;
}

} // namespace

bool TTables::Statements::prepare()
{
  // Read once, row after row: no copy of the rows in the driver's cache.
  allSeen.setForwardOnly(true);
  accountSeen.setForwardOnly(true);
  bool ok =
      prepareOne(beginImmediate, QStringLiteral("BEGIN IMMEDIATE")) &&
      prepareOne(commit, QStringLiteral("COMMIT")) &&
      prepareOne(rollback, QStringLiteral("ROLLBACK")) &&
      prepareOne(insertSeen,
                 QStringLiteral("INSERT OR IGNORE INTO UIDLs (MailBox, UIDL) VALUES (?, ?)")) &&
      prepareOne(insertSeenMany,
                 QStringLiteral("INSERT OR IGNORE INTO UIDLs (MailBox, UIDL) VALUES ") +
                     QStringList(kSeenRowsPerInsert, QStringLiteral("(?, ?)"))
                         .join(QStringLiteral(", "))) &&
      prepareOne(allSeen, QStringLiteral("SELECT MailBox, UIDL FROM UIDLs")) &&
      prepareOne(dataVersion, QStringLiteral("PRAGMA data_version")) &&
      prepareOne(renameSeen,
                 QStringLiteral("UPDATE OR REPLACE UIDLs SET MailBox = ? WHERE MailBox = ?")) &&
      prepareOne(accountSeen, QStringLiteral("SELECT rowid, UIDL FROM UIDLs WHERE MailBox = ?")) &&
      prepareOne(deleteSeen, QStringLiteral("DELETE FROM UIDLs WHERE rowid = ?")) &&
      prepareOne(
          deleteSeenMany,
          QStringLiteral("DELETE FROM UIDLs WHERE rowid IN (") +
              QStringList(kSeenRowsPerInsert, QStringLiteral("?")).join(QStringLiteral(", ")) +
              QStringLiteral(")")) &&
      prepareOne(appendDeleted,
                 QStringLiteral("INSERT INTO DeletedMails (DeletionDate, MailBox, \"From\", "
                                "\"To\", Subject, Size, \"Date\", Reason) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")) &&
      prepareOne(readDeleted,
                 QStringLiteral("SELECT DeletionDate, MailBox, \"From\", \"To\", Subject, "
                                "Size, \"Date\", Reason FROM DeletedMails WHERE "
                                "(? = 0 OR \"From\" LIKE ? ESCAPE '\\' "
                                "OR Subject LIKE ? ESCAPE '\\') "
                                "AND (? = 0 OR DeletionDate BETWEEN ? AND ?) ORDER BY rowid")) &&
      prepareOne(clearDeleted, QStringLiteral("DELETE FROM DeletedMails"));
  for (TAddressList list : {TAddressList::WhiteList, TAddressList::BlackList}) {
    const int i = listIndex(list);
    const QString table = tableName(list);
    const QString columns = QStringLiteral("SELECT ID, Name, Email FROM ") + table;
    ok = ok &&
         prepareOne(byEmail[i],
                    columns + QStringLiteral(" WHERE Email = ? COLLATE NOCASE ORDER BY ID")) &&
         prepareOne(byName[i],
                    columns + QStringLiteral(" WHERE Name = ? COLLATE NOCASE ORDER BY ID")) &&
         prepareOne(append[i],
                    QStringLiteral("INSERT INTO %1 (Name, Email) VALUES (?, ?)").arg(table)) &&
         prepareOne(update[i],
                    QStringLiteral("UPDATE %1 SET Name = ?, Email = ? WHERE ID = ?").arg(table)) &&
         prepareOne(remove[i], QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(table)) &&
         prepareOne(listAll[i], columns + QStringLiteral(" ORDER BY Email COLLATE NOCASE, ID")) &&
         prepareOne(listFiltered[i],
                    columns +
                        QStringLiteral(" WHERE Name LIKE ? ESCAPE '\\' OR Email LIKE ? ESCAPE '\\'"
                                       " ORDER BY Email COLLATE NOCASE, ID"));
    // A whole list is read at once into memory: no copy of the rows in the driver's cache.
    rowsAfter[i].setForwardOnly(true);
    ok = ok && prepareOne(rowsAfter[i], columns + QStringLiteral(" WHERE ID > ? ORDER BY ID"));
  }
  ok = ok &&
       prepareOne(listVersion, QStringLiteral("SELECT Version FROM ListVersions WHERE List = ?"));
  return ok;
}

TTables::TTables(const QString &applicationDataFolder, QObject *parent)
    : QObject(parent), m_applicationDataFolder(applicationDataFolder)
{
  // A check records one message after the other, and a commit per message would be the
  // slowest part of it. Seen records wait in memory and go in together, in one transaction,
  // a quarter of a second after the first; every other statement, and closing, writes them
  // sooner. Losing the last quarter second after a crash only shows those messages again.
  m_flushTimer.setSingleShot(true);
  m_flushTimer.setInterval(250);
  connect(&m_flushTimer, &QTimer::timeout, this, &TTables::FlushSeen);
}

TTables::~TTables()
{
  CloseTables();
}

QString TTables::dataFolder() const
{
  return QDir(m_applicationDataFolder).filePath(QStringLiteral("Data"));
}

QString TTables::databaseFile() const
{
  return QDir(dataFolder()).filePath(kDatabaseName);
}

bool TTables::isOpen() const
{
  return m_statements != nullptr;
}

bool TTables::OpenTables()
{
  CloseTables();
  m_damageNotice.clear();
  m_recoverFrom.clear();
  if (!MakePrivateFolder(dataFolder())) {
    LogLine(QStringLiteral("Tables: cannot create the folder %1").arg(dataFolder()));
    return false;
  }
  ensurePrivateFiles();
  if (QFileInfo(databaseFile()).size() > 0 && !openExisting())
    return false;
  if (m_connectionName.isEmpty()) {
    // Made by us before SQLite sees it: SQLite creates its journals with the file's mode.
    MakePrivateFile(databaseFile());
    if (!(openConnection() && ensureSchema())) {
      closeConnection();
      return false;
    }
  }
  if (!m_recoverFrom.isEmpty())
    recoverFrom(std::exchange(m_recoverFrom, {}));
  if (!upgradeDeletedMails() || !prepareStatements()) {
    closeConnection();
    return false;
  }
  return true;
}

// Opens the file found at start. A damaged file is moved aside (leaving no connection, so the
// caller creates a new one); a file that is only locked or unreadable is left alone, and
// opening fails.
bool TTables::openExisting()
{
  m_damaged = false;
  if (openConnection() && databaseIsSound() && ensureSchema())
    return true;
  closeConnection();
  if (!m_damaged)
    return false;
  m_recoverFrom = moveDatabaseAside(QStringLiteral("is damaged"));
  return !m_recoverFrom.isEmpty();
}

// The file and its journals are the user's alone, also when an older version or a umask of
// 000 made them readable by others.
void TTables::ensurePrivateFiles()
{
  for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
    if (QFileInfo::exists(databaseFile() + suffix))
      MakePrivateFile(databaseFile() + suffix);
}

bool TTables::AttachTables()
{
  CloseTables();
  if (!QFileInfo::exists(databaseFile()) || !openConnection() || !prepareStatements()) {
    closeConnection();
    return false;
  }
  return true;
}

void TTables::CloseTables()
{
  FlushSeen();
  closeConnection();
}

bool TTables::openConnection()
{
  m_connectionName = nextConnectionName();
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
  db.setDatabaseName(databaseFile());
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!db.open()) {
    logFailure(QStringLiteral("opening %1").arg(databaseFile()), db.lastError());
    m_damaged = isDamage(db.lastError());
    return false;
  }
  // WAL lets a reader on one connection go on while another connection appends.
  QSqlQuery pragma(db);
  if (!pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
    logFailure(QStringLiteral("switching to WAL"), pragma.lastError());
    m_damaged = isDamage(pragma.lastError());
    return false;
  }
  // With WAL this still never corrupts the file; a power cut may only lose the last commits,
  // and it spares a disk flush on every seen record and list entry.
  pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
  // Every message of a check looks the lists and the seen records up: keep the pages
  // mapped and cached instead of reading them through a system call each time.
  pragma.exec(QStringLiteral("PRAGMA mmap_size = 268435456"));
  pragma.exec(QStringLiteral("PRAGMA cache_size = -16384"));
  return true;
}

void TTables::closeConnection()
{
  m_flushTimer.stop();
  m_seen.reset();
  m_statements.reset();
  m_listIndexes.reset();
  if (m_connectionName.isEmpty())
    return;
  {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(m_connectionName);
  m_connectionName.clear();
}

bool TTables::databaseIsSound()
{
  QSqlQuery check(QSqlDatabase::database(m_connectionName, false));
  if (!check.exec(QStringLiteral("PRAGMA integrity_check"))) {
    logFailure(QStringLiteral("checking %1").arg(databaseFile()), check.lastError());
    m_damaged = isDamage(check.lastError());
    return false;
  }
  const bool sound = check.next() && check.value(0).toString() == QLatin1String("ok");
  if (!sound) {
    LogLine(QStringLiteral("Tables: %1 failed the integrity check").arg(databaseFile()));
    m_damaged = true;
  }
  return sound;
}

// The tables, their indexes and triggers are made in one transaction: a new file gets them in
// a single commit, and a failure part of the way leaves none of them half made.
bool TTables::ensureSchema()
{
  QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
  QSqlQuery query(db);
  const QString creating = QStringLiteral("creating the tables");
  if (!schemaStep(query, QStringLiteral("BEGIN IMMEDIATE"), creating))
    return false;
  for (const QString &sql : kSchema) {
    if (!schemaStep(query, sql, creating))
      return false;
  }
  return removeSeenCopies(query) && schemaStep(query, QStringLiteral("COMMIT"), creating);
}

// One statement of ensureSchema; a failure is logged and ends the transaction.
bool TTables::schemaStep(QSqlQuery &query, const QString &sql, const QString &doing)
{
  if (query.exec(sql))
    return true;
  logFailure(doing, query.lastError());
  m_damaged = isDamage(query.lastError());
  query.exec(QStringLiteral("ROLLBACK"));
  return false;
}

// Older versions could record an account's UIDL twice (two checks at once) and never removed
// the copies. They go once, in the transaction that makes the pair unique from then on.
bool TTables::removeSeenCopies(QSqlQuery &query)
{
  if (!schemaStep(query,
                  QStringLiteral("SELECT 1 FROM sqlite_master "
                                 "WHERE type = 'index' AND name = 'UIDLs_Unique'"),
                  QStringLiteral("looking for the index UIDLs_Unique")))
    return false;
  if (query.next())
    return true;
  query.finish();
  const QString removing = QStringLiteral("removing copies of seen UIDLs");
  return schemaStep(query,
                    QStringLiteral("DELETE FROM UIDLs WHERE rowid NOT IN "
                                   "(SELECT Min(rowid) FROM UIDLs GROUP BY MailBox, UIDL)"),
                    removing) &&
         schemaStep(query,
                    QStringLiteral(
                        "CREATE UNIQUE INDEX IF NOT EXISTS UIDLs_Unique ON UIDLs (MailBox, UIDL)"),
                    removing);
}

// A name beside the database file that no earlier copy has: a copy is never overwritten, as
// it may be the last one of the user's lists.
QString TTables::freeBackupName() const
{
  const QString stem = databaseFile() + QLatin1Char('.') +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
  QString name = stem + kBackupSuffix;
  for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")); ++n)
    name = stem + QStringLiteral("_%1").arg(n) + kBackupSuffix;
  return name;
}

// The damaged file and its journal are kept under a new ".BAK" name, and a new file takes
// their place; the path of the copy, or nothing when the file cannot be moved.
QString TTables::moveDatabaseAside(const QString &why)
{
  const QString file = databaseFile();
  const QString backup = freeBackupName();
  QFile::remove(file + QStringLiteral("-shm"));
  const bool moved = QFile::rename(file, backup);
  // A journal left beside the new file would be replayed into it, bringing the damage back.
  const QString journal = file + QStringLiteral("-wal");
  if (QFileInfo::exists(journal) && !QFile::rename(journal, backup + QStringLiteral("-wal")))
    QFile::remove(journal);
  if (!moved) {
    LogLine(QStringLiteral("Tables: %1 %2 and cannot be moved aside").arg(file, why));
    return {};
  }
  LogLine(QStringLiteral("Tables: %1 %2; it was kept as %3").arg(file, why, backup));
  return backup;
}

namespace
{

// The tables worth saving from a damaged file, with the columns copied (those of them the
// damaged file has).
struct TRecoveredTable {
  const char *Table;
  QStringList Columns;
  const char *What; // for the user
  qint64 Rows = 0;
};

// The 100-byte header of an empty UTF-8 database with this page size, its page count left
// at 0 so that SQLite takes it from the file's size.
QByteArray freshHeader(int pageSize)
{
  QByteArray header(100, '\0');
  const auto put4 = [&header](int at, quint32 value) {
    for (int i = 0; i < 4; ++i)
      header[at + i] = char((value >> (24 - 8 * i)) & 0xff);
  };
  header.replace(0, 16, QByteArray("SQLite format 3\0", 16));
  header[16] = char((pageSize == 65536 ? 1 : pageSize) >> 8);
  header[17] = char((pageSize == 65536 ? 1 : pageSize) & 0xff);
  header[18] = 1; // no WAL: the journal of a file without a header cannot be trusted
  header[19] = 1;
  header[21] = 64;
  header[22] = 32;
  header[23] = 32;
  put4(24, 1); // change counter
  put4(40, 1); // schema cookie
  put4(44, 4); // schema format
  put4(56, 1); // UTF-8
  put4(92, 1); // the page count above is valid for this change counter
  put4(96, 3040001);
  return header;
}

bool hasSqliteHeader(const QString &file)
{
  QFile f(file);
  return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

QString openRecoveryConnection(const QString &file)
{
  static std::atomic<int> counter{0};
  const QString name = QStringLiteral("vantrel-recovery-%1").arg(++counter);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(file);
  // A file shorter than its header says is refused as damaged unless the schema is taken as
  // it is; nothing is written through this connection.
  if (db.open())
    QSqlQuery(db).exec(QStringLiteral("PRAGMA writable_schema = ON"));
  return name;
}

void closeRecoveryConnection(const QString &name)
{
  {
    QSqlDatabase db = QSqlDatabase::database(name, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

// A file whose header was wiped keeps its pages: with a fresh header of the right page size
// SQLite reads them again. The size is the first one that passes the quick check, or the
// usual 4096 when none does.
void restoreHeader(const QString &file)
{
  const auto writeHeader = [&file](int pageSize) {
    QFile f(file);
    if (f.open(QIODevice::ReadWrite))
      f.write(freshHeader(pageSize));
  };
  QFile::remove(file + QStringLiteral("-wal"));
  for (int pageSize = 512; pageSize <= 65536; pageSize *= 2) {
    writeHeader(pageSize);
    const QString name = openRecoveryConnection(file);
    bool sound = false;
    {
      QSqlQuery check(QSqlDatabase::database(name, false));
      sound = check.exec(QStringLiteral("PRAGMA quick_check")) && check.next() &&
              check.value(0).toString() == QLatin1String("ok");
    }
    closeRecoveryConnection(name);
    if (sound)
      return;
  }
  writeHeader(4096);
}

} // namespace

// Copies every row SQLite can still read of the damaged file into the new tables, table by
// table and row by row in rowid order. Where a row cannot be read the copy goes on after it,
// at a distance that doubles until the reading works again. The reading is done on a scratch
// copy: opening the kept copy would change it.
void TTables::recoverFrom(const QString &backup)
{
  const QString scratch = databaseFile() + QStringLiteral(".recovering");
  for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
    QFile::remove(scratch + suffix);
  QFile::copy(backup, scratch);
  if (QFileInfo::exists(backup + QStringLiteral("-wal")))
    QFile::copy(backup + QStringLiteral("-wal"), scratch + QStringLiteral("-wal"));
  if (!hasSqliteHeader(scratch))
    restoreHeader(scratch);

  QList<TRecoveredTable> tables = {
      {"WhiteList",
       {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Email")},
       "White List entries"},
      {"BlackList",
       {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Email")},
       "Black List entries"},
      {"UIDLs", {QStringLiteral("MailBox"), QStringLiteral("UIDL")}, "seen messages"},
      {"DeletedMails",
       {QStringLiteral("DeletionDate"), QStringLiteral("MailBox"), QStringLiteral("\"From\""),
        QStringLiteral("\"To\""), QStringLiteral("Subject"), QStringLiteral("Size"),
        QStringLiteral("\"Date\""), QStringLiteral("Reason")},
       "entries of the log of erased messages"}};
  bool lostRows = false;
  const QString source = openRecoveryConnection(scratch);
  QSqlDatabase target = QSqlDatabase::database(m_connectionName, false);
  QSqlQuery(target).exec(QStringLiteral("BEGIN IMMEDIATE"));
  {
    QSqlDatabase from = QSqlDatabase::database(source, false);
    for (TRecoveredTable &table : tables) {
      const QString name = QLatin1String(table.Table);
      const QSqlRecord record = from.record(name);
      QStringList columns;
      for (const QString &column : table.Columns) {
        QString bare = column;
        bare.remove(QLatin1Char('"'));
        if (record.contains(bare))
          columns.append(column);
      }
      if (columns.isEmpty()) {
        lostRows = true; // the table itself cannot be read
        continue;
      }
      QSqlQuery insert(target);
      insert.prepare(
          QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
              .arg(name, columns.join(QStringLiteral(", ")),
                   QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))));
      QSqlQuery read(from);
      read.setForwardOnly(true);
      read.prepare(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? ORDER BY rowid")
                       .arg(columns.join(QStringLiteral(", ")), name));
      qint64 after = std::numeric_limits<qint64>::min();
      qint64 skip = 0; // how far past the last row read the next attempt starts
      for (int attempts = 0; attempts < 100000; ++attempts) {
        read.addBindValue(
            skip == 0 || after > std::numeric_limits<qint64>::max() - skip ? after : after + skip);
        bool progressed = false;
        if (read.exec()) {
          while (read.next()) {
            after = read.value(0).toLongLong();
            for (int i = 0; i < columns.size(); ++i)
              insert.addBindValue(read.value(i + 1));
            if (insert.exec() && insert.numRowsAffected() > 0)
              ++table.Rows;
            progressed = true;
          }
        }
        const bool failed = read.lastError().isValid();
        read.finish();
        if (!failed)
          break; // the end of the table
        lostRows = true;
        if (after == std::numeric_limits<qint64>::min())
          after = 0; // nothing read yet: rowids start at 1
        skip = progressed ? 1 : qMax<qint64>(1, skip * 2);
        if (skip > std::numeric_limits<qint64>::max() / 4)
          break;
      }
    }
  }
  QSqlQuery(target).exec(QStringLiteral("COMMIT"));
  closeRecoveryConnection(source);
  for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
    QFile::remove(scratch + suffix);

  QStringList saved;
  for (const TRecoveredTable &table : std::as_const(tables))
    if (table.Rows > 0)
      saved.append(QStringLiteral("%1 %2").arg(table.Rows).arg(QLatin1String(table.What)));
  QString notice =
      QStringLiteral("The tables file %1 was damaged and has been replaced. "
                     "The damaged file was kept as %2.")
          .arg(QDir::toNativeSeparators(databaseFile()), QDir::toNativeSeparators(backup));
  if (saved.isEmpty())
    notice += QStringLiteral(" Nothing could be read from it: the White List, the Black List "
                             "and the record of the messages already shown start empty.");
  else
    notice += QStringLiteral(" Saved from it: %1.").arg(saved.join(QStringLiteral(", ")));
  if (!saved.isEmpty() && lostRows)
    notice += QStringLiteral(" Some rows could not be read and are lost.");
  m_damageNotice = notice;
  LogLine(QStringLiteral("Tables: ") + notice);
}

// Logs of erased messages written before the reason was kept lack the column "Reason".
// The file is copied to ".BAK" first, so the old rows survive whatever happens next.
bool TTables::upgradeDeletedMails()
{
  QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
  if (db.record(QStringLiteral("DeletedMails")).contains(QStringLiteral("Reason")))
    return true;
  QSqlQuery query(db);
  // Everything must be in the main file before it is copied.
  if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) {
    logFailure(QStringLiteral("saving the journal before upgrading DeletedMails"),
               query.lastError());
    return false;
  }
  query.finish();
  const QString backup = freeBackupName();
  if (!QFile::copy(databaseFile(), backup)) {
    LogLine(QStringLiteral("Tables: cannot copy %1 to %2 before upgrading DeletedMails")
                .arg(databaseFile(), backup));
    return false;
  }
  if (!query.exec(
          QStringLiteral("ALTER TABLE DeletedMails ADD COLUMN Reason TEXT NOT NULL DEFAULT ''"))) {
    logFailure(QStringLiteral("adding Reason to DeletedMails"), query.lastError());
    return false;
  }
  LogLine(
      QStringLiteral("Tables: DeletedMails gained the column Reason; the old file was kept as %1")
          .arg(backup));
  return true;
}

bool TTables::prepareStatements()
{
  QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
  auto statements = std::make_unique<Statements>(db);
  if (!statements->prepare())
    return false;
  m_statements = std::move(statements);
  return true;
}

bool TTables::beginWrite()
{
  // IMMEDIATE takes the write lock at once, waiting out the other connection's writer, so a
  // transaction never fails half-way when it turns from reading to writing.
  return run(m_statements->beginImmediate, QStringLiteral("starting a transaction"));
}

bool TTables::commitWrite()
{
  if (run(m_statements->commit, QStringLiteral("committing")))
    return true;
  rollbackWrite();
  return false;
}

void TTables::rollbackWrite()
{
  m_seen.reset(); // it may hold rows that are gone with the transaction
  m_statements->rollback.exec();
  m_statements->rollback.finish();
}

int TTables::CountSeen(const QString &accountName, const QString &uidl)
{
  if (!isOpen())
    return 0;
  const TSeen &seen = seenUidls();
  const auto account = seen.constFind(accountName);
  return account != seen.constEnd() && account->contains(uidl) ? 1 : 0;
}

const TTables::TSeen &TTables::seenUidls()
{
  constexpr qint64 kVerifyEveryMs = 200;
  if (m_seen && m_seenVerified.isValid() && m_seenVerified.elapsed() < kVerifyEveryMs)
    return *m_seen;
  const qint64 version = dataVersion();
  m_seenVerified.start();
  if (m_seen && version == m_seenDataVersion)
    return *m_seen;
  m_seen.emplace();
  m_seenDataVersion = version;
  QSqlQuery &query = m_statements->allSeen;
  if (run(query, QStringLiteral("reading the seen UIDLs"))) {
    while (query.next())
      (*m_seen)[query.value(0).toString()].insert(query.value(1).toString());
    for (const auto &pending : std::as_const(m_pendingSeen))
      (*m_seen)[pending.first].insert(pending.second);
  } else {
    m_seenDataVersion = -1; // try again on the next look-up
  }
  query.finish();
  return *m_seen;
}

// Changes whenever another connection commits; -1 when it cannot be read.
qint64 TTables::dataVersion()
{
  QSqlQuery &query = m_statements->dataVersion;
  qint64 version = -1;
  if (run(query, QStringLiteral("reading the data version")) && query.next())
    version = query.value(0).toLongLong();
  query.finish();
  return version;
}

void TTables::RecordSeen(const QString &accountName, const QString &uidl)
{
  if (!isOpen() || CountSeen(accountName, uidl) > 0)
    return;
  m_pendingSeen.append({accountName, uidl});
  if (m_seen)
    (*m_seen)[accountName].insert(uidl);
  if (!m_flushTimer.isActive())
    m_flushTimer.start();
}

void TTables::FlushSeen()
{
  m_flushTimer.stop();
  if (m_pendingSeen.isEmpty() || !isOpen())
    return;
  const QList<QPair<QString, QString>> rows = std::exchange(m_pendingSeen, {});
  bool ok = beginWrite();
  if (ok) {
    ok = runRows(rows.size(), kSeenRowsPerInsert, m_statements->insertSeenMany,
                 m_statements->insertSeen, QStringLiteral("recording seen UIDLs"),
                 [&](QSqlQuery &query, qsizetype i) {
                   query.addBindValue(text(rows[i].first));
                   query.addBindValue(text(rows[i].second));
                 });
    if (ok)
      ok = commitWrite();
    else
      rollbackWrite();
  }
  if (ok)
    return;
  m_seen.reset(); // the rows never reached the table
  QStringList accounts;
  for (const auto &row : rows)
    if (!accounts.contains(row.first))
      accounts.append(row.first);
  Q_EMIT SeenWriteFailed(accounts, t_lastFailure);
}

void TTables::CleanupSeen(const QString &accountName, const QStringList &serverUidls)
{
  if (!isOpen() || serverUidls.isEmpty())
    return;
  FlushSeen();
  if (!beginWrite()) {
    Q_EMIT SeenWriteFailed({accountName}, t_lastFailure);
    return;
  }
  // The account's records are read and checked against the server's list here: most checks
  // find nothing gone, and handing SQL the server's whole list cost more than the rest of
  // the cleanup.
  const QSet<QString> onServer(serverUidls.cbegin(), serverUidls.cend());
  Statements &s = *m_statements;
  QList<qint64> vanished;
  s.accountSeen.addBindValue(text(accountName));
  bool ok = run(s.accountSeen, QStringLiteral("reading an account's UIDLs"));
  while (ok && s.accountSeen.next()) {
    if (!onServer.contains(s.accountSeen.value(1).toString()))
      vanished.append(s.accountSeen.value(0).toLongLong());
  }
  s.accountSeen.finish();
  ok = ok && runRows(vanished.size(), kSeenRowsPerInsert, s.deleteSeenMany, s.deleteSeen,
                     QStringLiteral("deleting vanished UIDLs"),
                     [&](QSqlQuery &query, qsizetype i) { query.addBindValue(vanished[i]); });
  if (!vanished.isEmpty())
    m_seen.reset();
  if (ok)
    ok = commitWrite();
  else
    rollbackWrite();
  if (!ok)
    Q_EMIT SeenWriteFailed({accountName}, t_lastFailure);
}

void TTables::RenameSeen(const QString &oldName, const QString &newName)
{
  if (!isOpen())
    return;
  FlushSeen();
  QSqlQuery &query = m_statements->renameSeen;
  query.addBindValue(text(newName));
  query.addBindValue(text(oldName));
  m_seen.reset(); // the look-ups go by account name
  if (!run(query, QStringLiteral("renaming an account's UIDLs")))
    Q_EMIT SeenWriteFailed({oldName}, t_lastFailure);
}

void TTables::ReopenSeen()
{
  FlushSeen();
}

bool TTables::AppendDeleted(const TDeletedMail &row)
{
  if (!isOpen())
    return false;
  FlushSeen();
  QSqlQuery &query = m_statements->appendDeleted;
  query.addBindValue(row.DeletionDate);
  query.addBindValue(text(row.MailBox));
  query.addBindValue(text(row.From));
  query.addBindValue(text(row.To));
  query.addBindValue(text(row.Subject));
  query.addBindValue(row.Size);
  query.addBindValue(row.Date);
  query.addBindValue(text(row.Reason));
  return run(query, QStringLiteral("appending to DeletedMails"));
}

QList<TDeletedMail> TTables::ReadDeleted(const TDeletedFilter &filter)
{
  QList<TDeletedMail> rows;
  if (!isOpen())
    return rows;
  QSqlQuery &query = m_statements->readDeleted;
  const bool useKeyword = !filter.Keyword.trimmed().isEmpty();
  const QString pattern = containsPattern(filter.Keyword);
  query.addBindValue(useKeyword ? 1 : 0);
  query.addBindValue(pattern);
  query.addBindValue(pattern);
  query.addBindValue(filter.UseDates ? 1 : 0);
  query.addBindValue(dayNumber(filter.FromDay));
  // Up to and including midnight at the start of the day after the last day.
  query.addBindValue(dayNumber(filter.ToDay) + 1);
  if (!run(query, QStringLiteral("reading DeletedMails")))
    return rows;
  while (query.next()) {
    rows.append(TDeletedMail{query.value(0).toDouble(), query.value(1).toString(),
                             query.value(2).toString(), query.value(3).toString(),
                             query.value(4).toString(), query.value(5).toLongLong(),
                             query.value(6).toDouble(), query.value(7).toString()});
  }
  query.finish();
  return rows;
}

bool TTables::ClearDeleted()
{
  if (!isOpen())
    return false;
  FlushSeen();
  return run(m_statements->clearDeleted, QStringLiteral("clearing DeletedMails"));
}

void TTables::BeginListLookups()
{
  if (!m_listIndexes)
    m_listIndexes = std::make_unique<ListIndexes>();
  if (m_listIndexes->BatchDepth++ == 0)
    m_listIndexes->CheckedInBatch = false;
}

void TTables::EndListLookups()
{
  if (m_listIndexes && m_listIndexes->BatchDepth > 0)
    --m_listIndexes->BatchDepth;
}

qint64 TTables::ListIndexMemory() const
{
  if (!m_listIndexes)
    return 0;
  qint64 bytes = 0;
  for (int i = 0; i < 2; ++i)
    if (m_listIndexes->Built[i])
      bytes += m_listIndexes->Lists[i].MemoryUsed();
  return bytes;
}

std::optional<qint64> TTables::listVersion(TAddressList list)
{
  QSqlQuery &query = m_statements->listVersion;
  query.addBindValue(tableName(list));
  std::optional<qint64> version;
  if (run(query, QStringLiteral("reading the change counter of %1").arg(tableName(list))) &&
      query.next())
    version = query.value(0).toLongLong();
  query.finish();
  return version;
}

// Appends the rows with an ID above id, in ID order, and counts them.
bool TTables::appendRowsAfter(TAddressList list, TListIndex &index, qint64 id, qint64 *added)
{
  QSqlQuery &query = m_statements->rowsAfter[listIndex(list)];
  query.addBindValue(id);
  if (!run(query, QStringLiteral("reading %1").arg(tableName(list))))
    return false;
  bool ok = true;
  *added = 0;
  while (ok && query.next()) {
    ok = index.Append(entryFrom(query));
    ++*added;
  }
  query.finish();
  return ok;
}

// The counter is read before the rows: a commit in between shows up as a counter that is
// behind the rows, which the next catch-up takes for a change it cannot explain and
// answers with a rebuild, never as a change that goes unnoticed.
bool TTables::rebuildIndex(TAddressList list)
{
  ListIndexes &x = *m_listIndexes;
  const int i = listIndex(list);
  x.Built[i] = false;
  TListIndex &index = x.Lists[i];
  index.Clear();
  // Without its change counter a copy could not be kept current: the look-ups go to the
  // database until the counter is back (it is made again when the tables are opened).
  const std::optional<qint64> version = listVersion(list);
  if (!version)
    return false;
  qint64 added = 0;
  if (!appendRowsAfter(list, index, std::numeric_limits<qint64>::min(), &added)) {
    index.Clear();
    return false;
  }
  index.Squeeze();
  index.Version = *version;
  x.Built[i] = true;
  return true;
}

// Every insert, update and delete of a list row adds one to its counter. When the counter
// moved by exactly the number of rows appended above the highest known ID, appends were all
// that happened (the address book worker's case) and they are simply added; anything else
// rebuilds the copy.
bool TTables::catchUpIndex(TAddressList list)
{
  ListIndexes &x = *m_listIndexes;
  TListIndex &index = x.Lists[listIndex(list)];
  const std::optional<qint64> version = listVersion(list);
  if (!version)
    return rebuildIndex(list);
  if (*version == index.Version)
    return true;
  qint64 added = 0;
  if (appendRowsAfter(list, index, index.MaxId(), &added) && added == *version - index.Version) {
    index.Version = *version;
    return true;
  }
  return rebuildIndex(list);
}

// The copy of the list for a look-up, current with the database; null when the look-up must
// go to the database itself.
TListIndex *TTables::currentIndex(TAddressList list)
{
  if (!isOpen())
    return nullptr;
  if (!m_listIndexes)
    m_listIndexes = std::make_unique<ListIndexes>();
  ListIndexes &x = *m_listIndexes;
  if (x.BatchDepth == 0 || !x.CheckedInBatch) {
    const qint64 version = dataVersion();
    if (version < 0)
      return nullptr;
    if (version != x.DataVersion) {
      for (TAddressList each : {TAddressList::WhiteList, TAddressList::BlackList})
        if (x.Built[listIndex(each)])
          catchUpIndex(each);
      x.DataVersion = version;
    }
    x.CheckedInBatch = x.BatchDepth > 0;
  }
  const int i = listIndex(list);
  if (!x.Built[i] && !rebuildIndex(list))
    return nullptr;
  return &x.Lists[i];
}

// After a write of this connection: applied tells whether the copy took the same change.
// The write moved the counter by one; another connection's commit before it moves the
// counter further and is caught up on the next check.
void TTables::indexChanged(TAddressList list, bool applied)
{
  if (!m_listIndexes)
    return;
  const int i = listIndex(list);
  if (!m_listIndexes->Built[i])
    return;
  if (applied)
    ++m_listIndexes->Lists[i].Version;
  else
    forgetIndex(list);
}

void TTables::forgetIndex(TAddressList list)
{
  if (!m_listIndexes)
    return;
  const int i = listIndex(list);
  m_listIndexes->Built[i] = false;
  m_listIndexes->Lists[i].Clear();
}

QList<TListEntry> TTables::WhiteListByEmail(const QString &address)
{
  return FindAllByEmail(TAddressList::WhiteList, address.trimmed().toLower());
}

std::optional<TListEntry> TTables::FindByEmail(TAddressList list, const QString &email)
{
  if (TListIndex *index = currentIndex(list))
    return index->FirstByEmail(email);
  const QList<TListEntry> entries = queryAllByEmail(list, email);
  if (entries.isEmpty())
    return std::nullopt;
  return entries.first();
}

QList<TListEntry> TTables::FindAllByEmail(TAddressList list, const QString &email)
{
  if (TListIndex *index = currentIndex(list))
    return index->AllByEmail(email);
  return queryAllByEmail(list, email);
}

QList<TListEntry> TTables::queryAllByEmail(TAddressList list, const QString &email)
{
  if (!isOpen())
    return {};
  QSqlQuery &query = m_statements->byEmail[listIndex(list)];
  query.addBindValue(text(email));
  return readEntries(query, QStringLiteral("looking up an address"));
}

std::optional<TListEntry> TTables::FindByName(TAddressList list, const QString &name)
{
  if (TListIndex *index = currentIndex(list))
    return index->FirstByName(name);
  if (!isOpen())
    return std::nullopt;
  QSqlQuery &query = m_statements->byName[listIndex(list)];
  query.addBindValue(text(name));
  const QList<TListEntry> entries = readEntries(query, QStringLiteral("looking up a name"));
  if (entries.isEmpty())
    return std::nullopt;
  return entries.first();
}

qint64 TTables::AppendEntry(TAddressList list, const QString &name, const QString &email)
{
  if (!isOpen())
    return 0;
  FlushSeen();
  QSqlQuery &query = m_statements->append[listIndex(list)];
  query.addBindValue(text(name));
  query.addBindValue(text(email));
  if (!query.exec()) {
    logFailure(QStringLiteral("appending to %1").arg(tableName(list)), query.lastError());
    query.finish();
    return 0;
  }
  // The driver gives the new ID only while the statement is still active.
  const qint64 id = query.lastInsertId().toLongLong();
  query.finish();
  if (m_listIndexes && m_listIndexes->Built[listIndex(list)])
    indexChanged(list, m_listIndexes->Lists[listIndex(list)].Append(TListEntry{id, name, email}));
  return id;
}

bool TTables::AppendEntryIfNoEmail(TAddressList list, const QString &name, const QString &email)
{
  if (!isOpen())
    return false;
  FlushSeen();
  if (!beginWrite())
    return false;
  // Asked inside the write transaction, so no other writer can add the address in between;
  // the worker that calls this needs no copy of the list in memory.
  const bool listed = !queryAllByEmail(list, email).isEmpty();
  const bool appended = !listed && AppendEntry(list, name, email) != 0;
  if (!listed && !appended) {
    rollbackWrite();
    return false;
  }
  if (!commitWrite()) {
    forgetIndex(list); // the copy took an append that was rolled back
    return false;
  }
  return appended;
}

bool TTables::UpdateEntry(TAddressList list, const TListEntry &entry)
{
  if (!isOpen())
    return false;
  FlushSeen();
  QSqlQuery &query = m_statements->update[listIndex(list)];
  query.addBindValue(text(entry.Name));
  query.addBindValue(text(entry.Email));
  query.addBindValue(entry.ID);
  const int changed =
      runCounting(query, QStringLiteral("changing an entry of %1").arg(tableName(list)));
  if (changed > 0 && m_listIndexes && m_listIndexes->Built[listIndex(list)])
    indexChanged(list, m_listIndexes->Lists[listIndex(list)].Update(entry));
  return changed >= 0;
}

bool TTables::DeleteEntry(TAddressList list, qint64 id)
{
  if (!isOpen())
    return false;
  FlushSeen();
  QSqlQuery &query = m_statements->remove[listIndex(list)];
  query.addBindValue(id);
  const int changed = runCounting(query, QStringLiteral("deleting from %1").arg(tableName(list)));
  if (changed > 0 && m_listIndexes && m_listIndexes->Built[listIndex(list)])
    indexChanged(list, m_listIndexes->Lists[listIndex(list)].Remove(id));
  return changed >= 0;
}

QList<TListEntry> TTables::ListEntries(TAddressList list, const QString &filter)
{
  if (!isOpen())
    return {};
  const int i = listIndex(list);
  if (filter.isEmpty())
    return readEntries(m_statements->listAll[i], QStringLiteral("reading %1").arg(tableName(list)));
  QSqlQuery &query = m_statements->listFiltered[i];
  const QString pattern = containsPattern(filter);
  query.addBindValue(pattern);
  query.addBindValue(pattern);
  return readEntries(query, QStringLiteral("filtering %1").arg(tableName(list)));
}
