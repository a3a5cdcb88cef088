#pragma once

#include "store/TDeletedMail.h"
#include "store/TListEntry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlQuery;
class TListIndex;

// The program's local tables: the White List and the Black List of senders, the UIDLs of the
// messages already shown, and the log of erased messages. They live in one SQLite database
// file in the folder "Data" of the data folder given to the constructor.
//
// One object owns one database connection and the statements prepared on it, and must be
// used by the thread that opened it only. The main window's object opens with OpenTables,
// which also creates, repairs and upgrades the file. A worker thread that needs the lists
// (the address book synchronization) makes its own object on that thread and opens it with
// AttachTables; the journal is in WAL mode with a busy timeout, so the main thread's look-ups
// go on while the worker appends, and two writers wait for each other instead of failing.
//
// No name, address or UIDL is ever put into SQL text: every value is a bound parameter.
class TTables : public QObject
{
  Q_OBJECT
public:
  // applicationDataFolder is the per-user data folder; the tables go into its "Data" folder.
  explicit TTables(const QString &applicationDataFolder, QObject *parent = nullptr);
  ~TTables() override;

  TTables(const TTables &) = delete;
  TTables &operator=(const TTables &) = delete;

  // The folder "Data" and the database file in it.
  QString dataFolder() const;
  QString databaseFile() const;

  // Creates the data folder and the tables when missing; the folder is the user's alone (0700)
  // and so are the file and its journals (0600). A database file that cannot be opened or
  // fails the integrity check is kept beside itself under a name no earlier copy has
  // ("<file>.<date and time>.BAK"), and a new file takes its place with every row that SQLite
  // could still read from the damaged one; DamageNotice() then tells the user what happened.
  // A log of erased messages from an older version gains its "Reason" column after such a
  // copy of the file. Copies of a seen record (from versions that could write a UIDL twice)
  // are removed. False only when the folder or the tables cannot be made at all.
  bool OpenTables();
  // After an OpenTables that replaced a damaged file: what was kept, what was saved from it
  // and what was lost, for the user. Empty otherwise.
  QString DamageNotice() const { return m_damageNotice; }
  // Opens a connection to a database that OpenTables has made, for use on another thread.
  // Never repairs, moves or upgrades anything.
  bool AttachTables();
  // Commits what is pending and closes the connection. Safe to call twice.
  void CloseTables();
  bool isOpen() const;

  // Seen messages. Rows are matched by account name and UIDL (both exactly, as servers hand
  // UIDLs out): two servers may well give out the same UIDLs. The table holds each pair once.
  int CountSeen(const QString &accountName, const QString &uidl);
  // Appends (account, uidl) unless it is recorded already. It counts at once; the rows
  // are written together, in one transaction, a quarter of a second after the first, or
  // earlier by FlushSeen / ReopenSeen / CleanupSeen / RenameSeen / CloseTables. A write that
  // fails is reported by SeenWriteFailed.
  void RecordSeen(const QString &accountName, const QString &uidl);
  // Writes the pending RecordSeen rows now.
  void FlushSeen();
  // Deletes the account's rows whose UIDL is not in serverUidls, in one transaction.
  // An empty server list does nothing (an empty reply is no proof that the box is empty).
  void CleanupSeen(const QString &accountName, const QStringList &serverUidls);
  void RenameSeen(const QString &oldName, const QString &newName);
  // Makes every row written so far visible to later look-ups (commits the pending batch).
  void ReopenSeen();

  // Log of erased messages.
  bool AppendDeleted(const TDeletedMail &row);
  QList<TDeletedMail> ReadDeleted(const TDeletedFilter &filter = {});
  bool ClearDeleted();

  // Address lists, as the rules look them up. The look-ups are served from a copy of each
  // list in memory, made at the first look-up and kept in step with this object's writes.
  // Outside a batch every look-up first asks the database whether another connection (the
  // worker's, another program's) has committed since; inside a batch only the first does.
  void BeginListLookups();
  void EndListLookups();
  // Bytes held by the in-memory copies of the two lists.
  qint64 ListIndexMemory() const;
  // White List entries whose Email, lower-cased, equals address lower-cased and trimmed.
  QList<TListEntry> WhiteListByEmail(const QString &address);
  // The first entry of the list whose Email equals email, ignoring case (From and To tests).
  std::optional<TListEntry> FindByEmail(TAddressList list, const QString &email);
  // Every entry of the list whose Email equals email, ignoring case, in ID order.
  QList<TListEntry> FindAllByEmail(TAddressList list, const QString &email);
  // The first entry of the list whose Name equals name, ignoring case.
  std::optional<TListEntry> FindByName(TAddressList list, const QString &name);

  // Address lists, as the quick commands, the options pages and the synchronization edit
  // them. AppendEntry returns the new ID (0 on failure).
  qint64 AppendEntry(TAddressList list, const QString &name, const QString &email);
  // Appends unless an entry with that Email (ignoring case) exists; the test and the append
  // are one transaction, so two writers cannot both add the address. True when appended.
  bool AppendEntryIfNoEmail(TAddressList list, const QString &name, const QString &email);
  bool UpdateEntry(TAddressList list, const TListEntry &entry);
  bool DeleteEntry(TAddressList list, qint64 id);
  // All entries ordered by Email (ignoring case); with a filter, those whose Name or Email
  // contains it in any letter case.
  QList<TListEntry> ListEntries(TAddressList list, const QString &filter = {});

Q_SIGNALS:
  // Seen records of these accounts could not be written (a full disk, a read-only file):
  // their messages will show as new again. error is SQLite's reason.
  void SeenWriteFailed(const QStringList &accountNames, const QString &error);

private:
  struct Statements;

  bool openExisting();
  bool openConnection();
  bool ensureSchema();
  bool prepareStatements();
  QString moveDatabaseAside(const QString &why);
  QString freeBackupName() const;
  void recoverFrom(const QString &backup);
  void ensurePrivateFiles();
  bool removeSeenCopies(QSqlQuery &query);
  bool schemaStep(QSqlQuery &query, const QString &sql, const QString &doing);
  bool databaseIsSound();
  bool upgradeDeletedMails();
  bool beginWrite();
  bool commitWrite();
  void rollbackWrite();
  void closeConnection();
  struct ListIndexes;
  TListIndex *currentIndex(TAddressList list);
  bool catchUpIndex(TAddressList list);
  bool rebuildIndex(TAddressList list);
  std::optional<qint64> listVersion(TAddressList list);
  bool appendRowsAfter(TAddressList list, TListIndex &index, qint64 id, qint64 *added);
  void indexChanged(TAddressList list, bool applied);
  void forgetIndex(TAddressList list);
  QList<TListEntry> queryAllByEmail(TAddressList list, const QString &email);

  static constexpr int kSeenRowsPerInsert = 50;
  // Every recorded UIDL, by account.
  using TSeen = QHash<QString, QSet<QString>>;
  const TSeen &seenUidls();
  qint64 dataVersion();

  QString m_applicationDataFolder;
  QString m_connectionName;
  std::unique_ptr<Statements> m_statements;
  // Seen records not written yet: they go in together, a quarter of a second after the first.
  QList<QPair<QString, QString>> m_pendingSeen; // (account, UIDL)
  bool m_damaged = false; // the last open or check failed because the file is damaged
  QString m_recoverFrom;  // the damaged file just moved aside, to be read into the new one
  QString m_damageNotice;
  QTimer m_flushTimer;
  std::unique_ptr<ListIndexes> m_listIndexes;
  // Every recorded account and UIDL, loaded on the first look-up and kept in step
  // with this connection's writes, so that a check of a large mailbox asks the database once
  // instead of twice per message. Rows committed by another connection or program are noticed
  // through SQLite's data version, looked at no more than a few times a second.
  std::optional<TSeen> m_seen;
  qint64 m_seenDataVersion = -1;
  QElapsedTimer m_seenVerified;
};
