#include "app/MailboxList.h"

#include "app/PasswordStore.h"
#include "app/Settings.h"
#include "platform/Registry.h"

#include <QStringList>

#include <algorithm>

namespace
{
const QString kMailboxes = QStringLiteral("Mailboxes");

void copyValues(TMailbox &target, const TMailbox &values)
{
  const QString guid = target.GUID;
  target = values;
  target.GUID = guid;
}

void loadPassword(TMailbox &mailbox, PasswordStore &passwords)
{
  QString password;
  if (passwords.read(mailbox.GUID, password) == PasswordStore::Outcome::Done)
    mailbox.Pass = password;
}

struct NameChange {
  QString from;
  QString to;
  QString spare; // a name no account can have, to break a swap
};

bool isSomeonesOldName(const std::vector<NameChange> &pending, const QString &name)
{
  return std::any_of(pending.begin(), pending.end(),
                     [&](const NameChange &change) { return change.from == name; });
}

// Seen records are keyed by name, so moving one account onto a name whose records still
// belong to another would merge the two. Each move waits until its target name is free; a
// swap goes through the spare name.
void moveSeenRecords(std::vector<NameChange> pending, const RenameSeenRecords &renameSeen)
{
  while (!pending.empty()) {
    auto ready = std::find_if(pending.begin(), pending.end(), [&](const NameChange &change) {
      return !isSomeonesOldName(pending, change.to);
    });
    if (ready == pending.end()) {
      renameSeen(pending.front().from, pending.front().spare);
      pending.front().from = pending.front().spare;
      continue;
    }
    renameSeen(ready->from, ready->to);
    pending.erase(ready);
  }
}

void loadRefreshToken(TMailbox &mailbox, PasswordStore &passwords)
{
  QString token;
  if (passwords.read(mailbox.RefreshTokenKey(), token) == PasswordStore::Outcome::Done)
    mailbox.RefreshToken = token;
}

TMailbox::PassStorage storePassword(const TMailbox &mailbox, PasswordStore *passwords)
{
  // An account that signs in keeps its refresh token where a password would be.
  if (mailbox.UsesOAuth2())
    return passwords && passwords->write(mailbox.RefreshTokenKey(), mailbox.RefreshToken) ==
                            PasswordStore::Outcome::Done
               ? TMailbox::PassStorage::Elsewhere
               : TMailbox::PassStorage::Settings;
  // The command gives the password at each check: it is stored nowhere.
  if (!mailbox.PassCommand.isEmpty())
    return TMailbox::PassStorage::Elsewhere;
  if (passwords && passwords->write(mailbox.GUID, mailbox.Pass) == PasswordStore::Outcome::Done)
    return TMailbox::PassStorage::Elsewhere;
  return TMailbox::PassStorage::Settings;
}

// The account groups "1" .. count that exist, in number order: the count is a value anyone
// can edit, and counting up to a huge one would take hours for nothing.
QList<qint64> storedGroups(const Registry &registry, qint64 count)
{
  QList<qint64> numbers;
  const QStringList groups = registry.subkeys();
  for (const QString &group : groups) {
    bool ok = false;
    const qint64 n = group.toLongLong(&ok);
    if (ok && n >= 1 && n <= count && QString::number(n) == group)
      numbers.append(n);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}
} // namespace

void LoadMailboxes(MailboxList &list, qint64 count, const Registry &registry,
                   PasswordStore *passwords)
{
  for (const qint64 n : storedGroups(registry, count)) {
    auto mailbox = std::make_unique<TMailbox>();
    if (!mailbox->LoadFromRegistry(registry, QString::number(n)))
      continue;
    // The keyring entry and the seen records hang on the GUID; an account edited by hand
    // without one would share an empty key with every other such account.
    if (mailbox->GUID.isEmpty())
      mailbox->GUID = TMailbox::NewGUID();
    // A password in the settings was saved when no keyring answered, after any the keyring
    // holds: it is the newer one, and a run from a script need not wake the keyring for it.
    if (passwords && mailbox->PassCommand.isEmpty() &&
        !registry.exists(QString::number(n) + QStringLiteral("/Pass")))
      loadPassword(*mailbox, *passwords);
    if (passwords && mailbox->UsesOAuth2() &&
        !registry.exists(QString::number(n) + QStringLiteral("/OAuth2Token")))
      loadRefreshToken(*mailbox, *passwords);
    list.push_back(std::move(mailbox));
  }
}

bool SaveMailboxes(const MailboxList &list, Registry &registry, PasswordStore *passwords)
{
  // The count is one of the general settings too; keep the loaded copy in step so a later
  // save of the settings writes the same number.
  Settings().Mailboxes = int(list.size());
  registry.writeNumber(kMailboxes, qint64(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TMailbox &mailbox = *list[i];
    mailbox.SaveToRegistry(registry, QString::number(i + 1), storePassword(mailbox, passwords));
  }
  return registry.sync();
}

void MakeNamesUnique(MailboxList &list)
{
  for (std::size_t i = 0; i < list.size(); ++i)
    for (std::size_t j = i + 1; j < list.size(); ++j)
      if (list[i]->Name == list[j]->Name)
        list[j]->Name += QStringLiteral("(2)");
}

QString MailboxRowDetail(const TMailbox &mailbox)
{
  return mailbox.Host + QStringLiteral(" / ") + mailbox.User;
}

TMailbox &AddMailbox(MailboxList &list, const TMailbox &values)
{
  auto mailbox = std::make_unique<TMailbox>(values);
  mailbox->GUID = TMailbox::NewGUID();
  TMailbox &added = *mailbox;
  list.push_back(std::move(mailbox));
  MakeNamesUnique(list);
  return added;
}

void EditMailbox(MailboxList &list, std::size_t index, const TMailbox &values,
                 const RenameSeenRecords &renameSeen)
{
  QStringList oldNames;
  for (const auto &mailbox : list)
    oldNames.append(mailbox->Name);
  copyValues(*list.at(index), values);
  // Taking another account's name renames whichever of the two comes later, so more than
  // the edited account may change name.
  MakeNamesUnique(list);
  std::vector<NameChange> changes;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->Name != oldNames.at(qsizetype(i)))
      changes.push_back({oldNames.at(qsizetype(i)), list[i]->Name, list[i]->GUID});
  if (renameSeen)
    moveSeenRecords(std::move(changes), renameSeen);
}

bool DeleteMailbox(MailboxList &list, std::size_t index, const HasSession &hasSession,
                   PasswordStore *passwords)
{
  const TMailbox &mailbox = *list.at(index);
  if (hasSession && hasSession(mailbox))
    return false;
  if (passwords) {
    passwords->remove(mailbox.GUID);
    if (mailbox.UsesOAuth2())
      passwords->remove(mailbox.RefreshTokenKey());
  }
  list.erase(list.begin() + std::ptrdiff_t(index));
  return true;
}
