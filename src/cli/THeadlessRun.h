#pragma once

#include "cli/THeadlessOptions.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

class TMailbox;
class PasswordStore;
class QAbstractItemModel;
class QModelIndex;
class TCheckEngine;
class TMailItem;
class TMessageLists;
struct TErasedMessage;

// The program without a window: adds an account, or runs one check with the stored
// accounts, rules, lists and seen records and prints what it found. A client of the engine's
// front, as the main window is. Needs an application object (a QCoreApplication is enough)
// and runs its own event loop until the work is over.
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

  int Run(const QStringList &arguments);
  int AddMailbox(const THeadlessOptions &options);
  int Check(const THeadlessOptions &options);

private:
  static constexpr int kSignInWaitMs = 10 * 60 * 1000;
  bool SignIn(TMailbox &values);
  void WaitUntilIdle(TCheckEngine &engine);
  // Each mailbox's final status on the error stream (only those named, when names are
  // given); true when every one ended well.
  bool ReportSessions(TCheckEngine &engine, const QStringList &only = {});
  void ReportCertificate(const QString &mailbox, const QString &reason, const QString &fingerprint);
  int Erase(TCheckEngine &engine);
  void PrintList(const TMessageLists &messages);
  void PrintJsonLine(const TMailItem &entry);
  void PrintTableLine(const QModelIndex &row);
  void PrintErased(const QString &accountName, const QList<TErasedMessage> &messages);
  void Write(const QByteArray &text);

  QTextStream &m_out;
  QTextStream &m_err;
  bool m_json = false;
  int m_silenceMs = kDefaultSilenceMs;
  PasswordStore *m_passwords = nullptr;
  QByteArray m_jsonLine; // the line being printed; its room serves every line
};

// Runs the headless command line with the process's standard streams; returns the exit code.
int RunHeadless(const QStringList &arguments);
