#pragma once

#include "engine/core/THeadlessOptions.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

class PasswordStore;
class TCheckEngine;
class TMailItem;
class TMessagesList;
class TPOP3Thread;

// The program without a window: adds an account, or runs one check with the stored
// accounts, rules, lists and seen records and prints what it found. Needs an application
// object (a QCoreApplication is enough) and runs its own event loop until the work is over.
//
// Exit codes: 0 when every session ended without error, 1 otherwise, 2 for bad arguments.
class THeadlessRun : public QObject
{
  Q_OBJECT
public:
  static constexpr int kExitOk = 0;
  static constexpr int kExitFailed = 1;
  static constexpr int kExitBadArguments = 2;
  // A session that hears nothing from its server for this long is cancelled and failed.
  static constexpr int kDefaultSilenceMs = 60000;

  THeadlessRun(QTextStream &out, QTextStream &err, QObject *parent = nullptr);
  ~THeadlessRun() override;

  // The password store to use; without one the desktop keyring (with its fallback).
  void SetPasswordStore(PasswordStore *passwords) { m_passwords = passwords; }
  void SetSilenceLimitMs(int limitMs) { m_silenceMs = limitMs; }
  // The process ends when the run does (the program's own run, not a test's): a check's data
  // is then left for the system to take back with the process, not freed piece by piece
  // (8-10 ms for 10,000 messages).
  void SetProcessEndsWithRun(bool ends) { m_processEndsWithRun = ends; }

  int Run(const QStringList &arguments);
  int AddMailbox(const THeadlessOptions &options);
  int Check(const THeadlessOptions &options);

private:
  PasswordStore &Passwords();
  bool SelectAccounts(TCheckEngine &engine, const QStringList &names);
  void WaitUntilIdle(TCheckEngine &engine);
  bool SessionFailed(const TPOP3Thread &session) const;
  bool ReportSessions(const TCheckEngine &engine);
  int Erase(TCheckEngine &engine);
  // meanwhile runs on this thread while the lines are being made (or first, without JSON).
  void PrintList(const TCheckEngine &engine, const std::function<void()> &meanwhile);
  void PrintJsonLines(const TMessagesList &list, const std::function<void()> &meanwhile);
  // The entry's preview when it was made during the check; null when it was not.
  const QByteArray *MadePreview(const TMailItem *entry) const;
  void Write(const QByteArray &text);
  void PrintEntry(const TMailItem &entry);
  void PrintErased(const QString &accountName, const QList<const TMailItem *> &entries);
  // Frees data now, or leaves it to the end of the process when that comes with the run's.
  template <typename T> void LeaveOrFree(T &data) const;

  QTextStream &m_out;
  QTextStream &m_err;
  bool m_json = false;
  bool m_processEndsWithRun = false;
  int m_silenceMs = kDefaultSilenceMs;
  PasswordStore *m_passwords = nullptr;
  std::unique_ptr<PasswordStore> m_ownPasswords;
  QSet<const TPOP3Thread *> m_timedOut;
  QHash<const TMailItem *, QByteArray> m_previews; // made during the check, for the list
};

// Runs the headless command line with the process's standard streams; returns the exit code.
int RunHeadless(const QStringList &arguments);
