#pragma once

#include "app/TMailbox.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class PasswordStore;
class Registry;

// The ordered, owning list of accounts. Order is the settings order and the order in which
// check runs take the accounts up. Entries are heap objects so that sessions may keep a
// pointer to their account while the list changes around it.
using MailboxList = std::vector<std::unique_ptr<TMailbox>>;

// Loads accounts from the groups "1" .. count that exist, in number order; a missing group
// drops that account, so the list may come out shorter than count (and costs nothing, however
// large count is). With a password store, a password kept in the keyring
// wins over an encoded "Pass" value from an earlier run.
void LoadMailboxes(MailboxList &list, qint64 count, const Registry &registry,
                   PasswordStore *passwords = nullptr);

// Writes "Mailboxes" = the list length and account i to group i + 1; groups above that are
// left as they are. With a password store whose keyring answers, passwords go to the keyring
// and no "Pass" value stays in the settings file; otherwise they are written encoded. An
// account with a password command stores its password nowhere. False when the settings file
// could not be written.
bool SaveMailboxes(const MailboxList &list, Registry &registry, PasswordStore *passwords = nullptr);

// Appends "(2)" to every later account whose name equals an earlier one (case-sensitive).
void MakeNamesUnique(MailboxList &list);

// The second column of an account's row: "host / user".
QString MailboxRowDetail(const TMailbox &mailbox);

// add: a new account with a new GUID and the given values, appended; returns it.
TMailbox &AddMailbox(MailboxList &list, const TMailbox &values);

// edit: copies the values into account index (its GUID stays) and makes the names unique.
// For every account whose name changed by that, renameSeen(oldName, newName) moves its
// seen-message records along, in an order that never merges two accounts' records.
using RenameSeenRecords = std::function<void(const QString &oldName, const QString &newName)>;
void EditMailbox(MailboxList &list, std::size_t index, const TMailbox &values,
                 const RenameSeenRecords &renameSeen);

// delete: refused (false) while a session of the account exists, since the session still
// points at it. With a password store, the account's keyring entry goes too.
using HasSession = std::function<bool(const TMailbox &mailbox)>;
bool DeleteMailbox(MailboxList &list, std::size_t index, const HasSession &hasSession,
                   PasswordStore *passwords = nullptr);
