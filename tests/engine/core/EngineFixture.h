#pragma once

#include "app/PasswordStore.h"
#include "app/PasswordStoreBackend.h"
#include "app/Settings.h"
#include "app/TMailbox.h"
#include "engine/core/TCheckEngine.h"
#include "engine/core/TProgressModel.h"
#include "engine/core/TPrompt.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"
#include "platform/Registry.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// Answers every question with the given answer and keeps what was asked and shown.
class TScriptedPrompt : public TPrompt
{
public:
  bool Answer = true;
  QStringList Asked;
  QStringList Notices;

  bool AskYesNo(const QString &, const QString &text) override
  {
    Asked.append(text);
    return Answer;
  }
  void ShowNotice(const QString &, const QString &text) override { Notices.append(text); }
};

// A keyring that keeps the passwords in memory and answers at once.
class TMemoryKeyring : public PasswordStoreBackend
{
public:
  void read(const QString &key, Callback done) override
  {
    const auto found = m_secrets.constFind(key);
    if (found == m_secrets.constEnd())
      done(Outcome::NotFound, {});
    else
      done(Outcome::Done, found.value());
  }
  void write(const QString &key, const QByteArray &secret, Callback done) override
  {
    m_secrets.insert(key, secret);
    done(Outcome::Done, {});
  }
  void remove(const QString &key, Callback done) override
  {
    m_secrets.remove(key);
    done(Outcome::Done, {});
  }

private:
  QHash<QString, QByteArray> m_secrets;
};

// A check engine over its own data folder and fresh settings, used through its front as the
// window and the command line use it; both of its models are checked by a model tester all
// along.
class EngineFixture
{
public:
  static constexpr int kWaitMs = 30000;
  using TRole = TMessageLists::TRole;

  EngineFixture() { NewEngine(); }
  ~EngineFixture() { Settings() = TSettings{}; }

  // A new engine on the same data folder and settings, as at a new start of the program.
  void NewEngine()
  {
    messageTester.reset();
    progressTester.reset();
    engine.reset();
    if (!started) {
      QFile::remove(Registry().fileName());
      started = true;
    }
    engine = std::make_unique<TCheckEngine>(dataFolder.path() + QLatin1Char('/'),
                                            TCheckEngine::TUse::Script);
    engine->SetPrompt(&prompt);
    engine->SetPasswordStore(&passwords);
    EXPECT_TRUE(engine->Start()) << engine->StartError().toStdString();
    Settings() = TSettings{};
    using Mode = QAbstractItemModelTester::FailureReportingMode;
    messageTester = std::make_unique<QAbstractItemModelTester>(engine->MessageModel(), Mode::Fatal);
    progressTester =
        std::make_unique<QAbstractItemModelTester>(engine->ProgressModel(), Mode::Fatal);
  }

  QString AddAccount(const QString &name, const QString &user, const QString &password,
                     quint16 port)
  {
    TMailbox values;
    values.Name = name;
    values.Host = QStringLiteral("127.0.0.1");
    values.User = user;
    values.Pass = password;
    values.ServerPort = port;
    values.AutoCheck = true;
    QString error;
    const QString added = engine->AddAccount(values, &error);
    EXPECT_FALSE(added.isEmpty()) << error.toStdString();
    return added;
  }

  // Waits until the engine has nothing left to do; false when it never got there.
  bool WaitIdle()
  {
    return QTest::qWaitFor([this] { return engine->IsIdle(); }, kWaitMs);
  }

  bool Check()
  {
    engine->CheckAll();
    return WaitIdle();
  }

  bool TimedCheck()
  {
    engine->TimedCheck();
    return WaitIdle();
  }

  bool Erase()
  {
    engine->EraseMarked();
    return WaitIdle();
  }

  QAbstractItemModel &Messages() const { return *engine->MessageModel(); }
  QAbstractItemModel &Progress() const { return *engine->ProgressModel(); }

  // The subjects of the shown entries; a viewed-messages line shows as "viewed:N".
  QStringList Shown() const
  {
    QStringList shown;
    for (int row = 0; row < Messages().rowCount(); ++row) {
      const QModelIndex entry = Messages().index(row, 0);
      shown.append(entry.data(TRole::ViewedLineRole).toBool()
                       ? QStringLiteral("viewed:%1").arg(entry.data(TRole::HiddenCountRole).toInt())
                       : entry.data(TRole::SubjectRole).toString());
    }
    return shown;
  }

  // The row of the shown entry with this subject; -1 when none.
  int Row(const QString &subject) const
  {
    for (int row = 0; row < Messages().rowCount(); ++row)
      if (Messages().index(row, 0).data(TRole::SubjectRole).toString() == subject)
        return row;
    return -1;
  }

  QVariant Value(const QString &subject, TRole role) const
  {
    return Messages().index(Row(subject), 0).data(role);
  }

  // The subjects of the shown entries marked for deletion.
  QStringList Marked() const
  {
    QStringList marked;
    for (int row = 0; row < Messages().rowCount(); ++row)
      if (Messages().index(row, 0).data(TRole::MarkedRole).toBool())
        marked.append(Messages().index(row, 0).data(TRole::SubjectRole).toString());
    return marked;
  }

  void Mark(const QString &subject, bool marked = true)
  {
    ASSERT_GE(Row(subject), 0) << subject.toStdString();
    engine->SetMarked(Row(subject), marked);
  }

  // A column of the progress row of a session.
  QString ProgressText(int column, int row = 0) const
  {
    return Progress().index(row, column).data().toString();
  }
  QString Status(int row = 0) const { return ProgressText(TProgressModel::colStatus, row); }
  bool Failed(int row = 0) const
  {
    return Progress().index(row, 0).data(TProgressModel::FailedRole).toBool();
  }

  QTemporaryDir dataFolder;
  TScriptedPrompt prompt;
  PasswordStore passwords{std::make_unique<TMemoryKeyring>()};
  std::unique_ptr<TCheckEngine> engine;
  std::unique_ptr<QAbstractItemModelTester> messageTester;
  std::unique_ptr<QAbstractItemModelTester> progressTester;
  bool started = false;
};
