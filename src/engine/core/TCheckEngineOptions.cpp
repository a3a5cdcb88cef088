// What the options dialog and the first-run wizard ask of the engine: the accounts edited in
// place, the timed checks held while their settings are edited, the address lists as grids,
// the log of erased messages emptied, and the rules a new user starts with.
#include "engine/core/TCheckEngine.h"

#include "app/PasswordStore.h"
#include "app/Settings.h"
#include "engine/TPOP3Thread.h"
#include "platform/Registry.h"
#include "rules/BuiltInListRules.h"
#include "store/TListTableModel.h"

namespace
{

bool fail(QString *error, const QString &why)
{
  if (error)
    *error = why;
  return false;
}

} // namespace

TMailbox TCheckEngine::AccountValues(int accountIndex) const
{
  if (accountIndex < 0 || accountIndex >= int(Mailboxes.size()))
    return {};
  return *Mailboxes[size_t(accountIndex)];
}

bool TCheckEngine::SetAccountChecksWithAll(int accountIndex, bool checksWithAll)
{
  if (accountIndex < 0 || accountIndex >= int(Mailboxes.size()))
    return false;
  Mailboxes[size_t(accountIndex)]->AutoCheck = checksWithAll;
  return SaveAccounts();
}

QString TCheckEngine::EditAccount(int accountIndex, const TMailbox &values, QString *error)
{
  if (accountIndex < 0 || accountIndex >= int(Mailboxes.size())) {
    fail(error, QStringLiteral("no such mailbox"));
    return QString();
  }
  ::EditMailbox(Mailboxes, size_t(accountIndex), values,
                [this](const QString &oldName, const QString &newName) {
                  Tables.RenameSeen(oldName, newName);
                });
  if (!SaveAccounts(error))
    return QString();
  return Mailboxes[size_t(accountIndex)]->Name;
}

bool TCheckEngine::AccountInUse(int accountIndex) const
{
  if (accountIndex < 0 || accountIndex >= int(Mailboxes.size()))
    return false;
  const TMailbox &account = *Mailboxes[size_t(accountIndex)];
  return std::any_of(Sessions.begin(), Sessions.end(), [&](const auto &session) {
    if (&session->Mailbox() != &account)
      return false;
    const TPop3Client &client = session->Client();
    return session->State() == TPOP3Thread::TState::Connecting || !client.IsReady() ||
           client.ProtocolState() != TPop3Client::TProtocolState::Disconnected ||
           m_postProcessing.contains(session.get()) || m_afterClose.contains(session.get());
  });
}

bool TCheckEngine::DeleteAccount(int accountIndex, QString *error)
{
  if (accountIndex < 0 || accountIndex >= int(Mailboxes.size()))
    return fail(error, QStringLiteral("no such mailbox"));
  if (AccountInUse(accountIndex))
    return fail(error, QStringLiteral("the mailbox is used by the current mail check"));
  // A session of a check that has ended still points at its account, and the list still
  // shows that check's messages: both go with the account.
  const TMailbox &account = *Mailboxes[size_t(accountIndex)];
  ReplacePreviousSessions(account, nullptr);
  RefreshProgressList();
  if (!::DeleteMailbox(
          Mailboxes, size_t(accountIndex),
          [this](const TMailbox &mailbox) { return SessionOf(mailbox) != nullptr; }, &Passwords()))
    return fail(error, QStringLiteral("the mailbox is used by the current mail check"));
  UpdateCommandStates();
  return SaveAccounts(error);
}

bool TCheckEngine::SaveAccounts(QString *error)
{
  const SettingsLock lock;
  if (!lock.isLocked())
    return fail(error, lock.errorText());
  Registry registry;
  if (!::SaveMailboxes(Mailboxes, registry, &Passwords()))
    return fail(error, registry.writeErrorText());
  Settings().Mailboxes = int(Mailboxes.size());
  return true;
}

bool TCheckEngine::KeyringAvailable()
{
  return !Passwords().isAbsent();
}

bool TCheckEngine::PauseCheckTimer()
{
  const bool wasActive = tmCheck.isActive();
  m_checkTimerPaused = true;
  tmCheck.stop();
  return wasActive;
}

void TCheckEngine::ResumeCheckTimer()
{
  m_checkTimerPaused = false;
  // Started afresh, so that a changed interval counts from now.
  tmCheck.stop();
  UpdateCommandStates();
}

TListTableModel *TCheckEngine::AddressListModel(TAddressList list)
{
  TListTableModel *&model = m_listModels[list == TAddressList::WhiteList ? 0 : 1];
  if (model == nullptr)
    model = new TListTableModel(Tables, list, this);
  else
    model->Reload(); // the synchronisation or a quick command may have added entries
  return model;
}

bool TCheckEngine::AddBuiltInListRulesIfNone()
{
  return AddBuiltInListRules(Rules);
}

int TCheckEngine::RuleCount() const
{
  return Rules.Count();
}
