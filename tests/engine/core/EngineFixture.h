#pragma once

#include "app/Settings.h"
#include "app/TMailbox.h"
#include "engine/core/TCheckEngine.h"
#include "engine/core/TPrompt.h"
#include "message/TMailItem.h"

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

// A check engine over its own data folder, with default settings for every test.
class EngineFixture
{
public:
  static constexpr int kWaitMs = 30000;

  EngineFixture()
  {
    Settings() = TSettings{};
    engine = std::make_unique<TCheckEngine>(dataFolder.path() + QLatin1Char('/'));
    engine->TimedChecksAllowed = false;
    engine->SetPrompt(&prompt);
    EXPECT_TRUE(engine->OpenTables());
  }
  ~EngineFixture() { Settings() = TSettings{}; }

  TMailbox &AddAccount(const QString &name, const QString &user, const QString &password,
                       quint16 port)
  {
    auto account = std::make_unique<TMailbox>();
    account->Name = name;
    account->Host = QStringLiteral("127.0.0.1");
    account->User = user;
    account->Pass = password;
    account->ServerPort = port;
    account->AutoCheck = true;
    account->GUID = TMailbox::NewGUID();
    engine->Mailboxes.push_back(std::move(account));
    return *engine->Mailboxes.back();
  }

  // Waits until the engine has nothing left to do; false when it never got there.
  bool WaitIdle()
  {
    return QTest::qWaitFor([this] { return engine->IsIdle(); }, kWaitMs);
  }

  bool Check()
  {
    engine->WMCheck(1);
    return WaitIdle();
  }

  bool TimedCheck()
  {
    engine->WmTimedCheck();
    return WaitIdle();
  }

  bool Erase()
  {
    engine->tbEraseMarkedClick();
    return WaitIdle();
  }

  // The subjects of the shown entries; a viewed-messages line shows as "viewed:N".
  QStringList Shown() const
  {
    QStringList shown;
    for (const TMailItem *entry : engine->Lists.ShownMessages)
      shown.append(entry->IsViewedLine() ? QStringLiteral("viewed:%1").arg(entry->HiddenCount)
                                         : entry->Subject);
    return shown;
  }

  TMailItem *ShownEntry(const QString &subject) const
  {
    for (TMailItem *entry : engine->Lists.ShownMessages)
      if (!entry->IsViewedLine() && entry->Subject == subject)
        return entry;
    return nullptr;
  }

  TPOP3Thread &Session(int index = 0) const { return *engine->Sessions.at(size_t(index)); }

  QTemporaryDir dataFolder;
  TScriptedPrompt prompt;
  std::unique_ptr<TCheckEngine> engine;
};
