/*
 * Tests the list of mail accounts: saving it to numbered settings groups and loading it back,
 * keeping names unique, and adding, editing and deleting accounts. Secrets get most care:
 * SaveMailboxes puts them in the keyring when one answers and otherwise encoded in the settings,
 * and LoadMailboxes must find them in either place. The fake keyring keeps its entries in a State
 * shared with the test, which can therefore inspect them and change its behaviour after the
 * PasswordStore has taken the keyring over.
 */
#include "app/MailboxList.h"
#include "app/PasswordStore.h"
#include "platform/Registry.h"

#include "PasswordFakeKeyring.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

namespace
{

// Each account gets a fresh GUID, and its user is the name in lower case, so "Home" signs in as
// "home".
TMailbox account(const QString &name, const QString &pass = QString())
{
  TMailbox mailbox;
  mailbox.Name = name;
  mailbox.Host = QStringLiteral("pop.example.org");
  mailbox.User = name.toLower();
  mailbox.Pass = pass;
  mailbox.GUID = TMailbox::NewGUID();
  return mailbox;
}

MailboxList listOf(const QStringList &names)
{
  MailboxList list;
  // The password is built from the name ("One" has "One-pw"), so a password that ends up with the
  // wrong account shows in a comparison.
  for (const QString &name : names)
    list.push_back(std::make_unique<TMailbox>(account(name, name + QStringLiteral("-pw"))));
  return list;
}

QStringList namesOf(const MailboxList &list)
{
  QStringList names;
  for (const auto &mailbox : list)
    names.append(mailbox->Name);
  return names;
}

class MailboxListSettings : public ::testing::Test
{
protected:
  // The tests write the same keys and group numbers, so groups from an earlier test are cleared
  // before each one.
  void SetUp() override { registry.remove(QString()); }
  Registry registry;
};

// Saves three accounts, then two. The count drops to 2 while group 3 stays in the settings, and
// loading must go by the count and leave that group out.
TEST_F(MailboxListSettings, CountDecidesWhatLoadsAndStaleGroupsStay)
{
  MailboxList list =
      listOf({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
  SaveMailboxes(list, registry);
  list.pop_back();
  SaveMailboxes(list, registry);

  EXPECT_EQ(registry.readNumber(QStringLiteral("Mailboxes")), 2);
  EXPECT_EQ(registry.readString(QStringLiteral("3/Name")), QStringLiteral("Three"));
  MailboxList loaded;
  LoadMailboxes(loaded, registry.readNumber(QStringLiteral("Mailboxes")), registry);
  EXPECT_EQ(namesOf(loaded), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
  EXPECT_EQ(loaded[1]->Pass, QStringLiteral("Two-pw"));
  EXPECT_EQ(loaded[1]->GUID, list[1]->GUID);

  // The settings file may hold an encoded password: its owner alone reads it.
  const QFile::Permissions others =
      QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  EXPECT_FALSE(QFile::permissions(registry.fileName()) & others);
}

// The count still says 3, but group 2 is gone. Loading must step over the gap and reach group 3
// rather than stop there.
TEST_F(MailboxListSettings, AMissingGroupDropsThatAccountOnly)
{
  SaveMailboxes(listOf({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}),
                registry);
  registry.deleteSubkey(QStringLiteral("2"));
  MailboxList loaded;
  LoadMailboxes(loaded, 3, registry);
  EXPECT_EQ(namesOf(loaded), (QStringList{QStringLiteral("One"), QStringLiteral("Three")}));
}

// The count is a value anyone can edit: a huge one costs no more than the groups there are,
// and only groups named as this program names them count.
TEST_F(MailboxListSettings, AHugeCountLoadsOnlyTheGroupsThatExist)
{
  SaveMailboxes(listOf({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}),
                registry);
  registry.deleteSubkey(QStringLiteral("2"));
  // Group 10 lies within the count and must load after group 3, so groups are taken in number
  // order; sorted as text, "10" would come before "3".
  registry.writeString(QStringLiteral("10/Name"), QStringLiteral("Ten"));
  // "010" and "-1" can be read as numbers but are not written the way the program writes them, so
  // neither may load.
  registry.writeString(QStringLiteral("010/Name"), QStringLiteral("Padded"));
  registry.writeString(QStringLiteral("-1/Name"), QStringLiteral("Negative"));
  registry.writeNumber(QStringLiteral("Mailboxes"), 2000000000);
  QElapsedTimer timer;
  timer.start();
  MailboxList loaded;
  LoadMailboxes(loaded, registry.readNumber(QStringLiteral("Mailboxes")), registry);
  // A generous limit: looking up two billion group numbers one by one would not finish within five
  // seconds.
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_EQ(namesOf(loaded),
            (QStringList{QStringLiteral("One"), QStringLiteral("Three"), QStringLiteral("Ten")}));
}

// The two groups are written by hand without a GUID. A GUID has 38 characters here: 32 hex digits,
// four hyphens and two braces. The two must differ, since keyring entries are stored under them.
TEST_F(MailboxListSettings, AnAccountWithoutGUIDGetsItsOwn)
{
  registry.writeString(QStringLiteral("1/Name"), QStringLiteral("A"));
  registry.writeString(QStringLiteral("2/Name"), QStringLiteral("B"));
  MailboxList loaded;
  LoadMailboxes(loaded, 2, registry);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0]->GUID.size(), 38);
  EXPECT_NE(loaded[0]->GUID, loaded[1]->GUID);
}

// The first holder of a name keeps it and later ones get "(2)" until the name is free. The third
// "Home" first becomes "Home(2)", which the second already has, and so ends as "Home(2)(2)".
// Letter case and a trailing space make names different.
TEST(MailboxListNames, MakeNamesUniqueAppendsToLaterDuplicates)
{
  // Quotes, a backslash and a letter outside ASCII must pass through unchanged apart from the
  // suffix.
  const QString odd = QStringLiteral("Mum's \"box\" \\ \u00C5sa");
  struct Case {
    QStringList before;
    QStringList after;
  } const cases[] = {
      {{"Home", "Home", "Home"}, {"Home", "Home(2)", "Home(2)(2)"}},
      {{"home", "Home"}, {"home", "Home"}},
      {{"X", "X(2)", "X"}, {"X", "X(2)", "X(2)(2)"}},
      {{"Home ", "Home"}, {"Home ", "Home"}},
      {{odd, "Work", odd}, {odd, "Work", odd + "(2)"}},
  };
  for (const Case &c : cases) {
    MailboxList list = listOf(c.before);
    MakeNamesUnique(list);
    EXPECT_EQ(namesOf(list), c.after) << c.before.join(QLatin1Char('|')).toStdString();
  }
}

TEST(MailboxListOperations, AddGivesAFreshIdentityAndAUniqueName)
{
  MailboxList list = listOf({QStringLiteral("Home")});
  TMailbox values = account(QStringLiteral("Home"));
  // The new values deliberately carry the GUID and the name of the existing account, so the test
  // shows that AddMailbox replaces both.
  values.GUID = list[0]->GUID;
  TMailbox &added = AddMailbox(list, values);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(&added, list[1].get());
  EXPECT_EQ(added.Name, QStringLiteral("Home(2)"));
  EXPECT_EQ(added.GUID.size(), 38);
  EXPECT_NE(added.GUID, list[0]->GUID);
  // The user remains "home": making the name unique changes Name and leaves the sign-in data
  // alone.
  EXPECT_EQ(MailboxRowDetail(added), QStringLiteral("pop.example.org / home"));
}

// Seen records are keyed by account name. Whatever the edit does to the names, every
// account must end up with exactly the records it had.
TEST(MailboxListOperations, EditMovesSeenRecordsWithoutMixingAccounts)
{
  // The swap is the hardest case: each account needs a name the other still holds, so a record has
  // to wait under a third name for neither to be overwritten.
  struct Case {
    QStringList before;
    std::size_t edited;
    QString newName;
  } const cases[] = {
      {{"A", "B"}, 0, "B"},          // the later account gives way
      {{"A", "B"}, 1, "A"},          // the edited one is the later one
      {{"X(2)", "X"}, 0, "X"},       // the two names swap
      {{"X", "X(2)", "Y"}, 2, "X"},  // a chain
      {{"Home", "Work"}, 1, "Work"}, // no change at all
      {{"Mum's", "B"}, 0, "Mum\u2019s \\ \"new\""},
  };
  for (const Case &c : cases) {
    MailboxList list = listOf(c.before);
    // Storing the GUID as the record shows afterwards whose record lies under each name.
    QMap<QString, QString> recordsByName; // one record per account: its GUID
    for (const auto &mailbox : list)
      recordsByName.insert(mailbox->Name, mailbox->GUID);
    int renames = 0;
    TMailbox values = *list[c.edited];
    values.Name = c.newName;
    // This GUID must be ignored. Identity belongs to the account in the list, and the check
    // against guid below fails if an edit copies it.
    values.GUID = QStringLiteral("{not to be copied}");
    const QString guid = list[c.edited]->GUID;
    EditMailbox(list, c.edited, values, [&](const QString &from, const QString &to) {
      ++renames;
      // Renaming onto a name that still has records would merge two accounts, so this is checked
      // at each step and not just at the end. The assertion leaves the callback, not the test.
      ASSERT_FALSE(recordsByName.contains(to)) << "records merged into " << to.toStdString();
      recordsByName.insert(to, recordsByName.take(from));
    });
    SCOPED_TRACE(c.before.join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(list[c.edited]->GUID, guid);
    for (const auto &mailbox : list)
      EXPECT_EQ(recordsByName.value(mailbox->Name), mailbox->GUID) << mailbox->Name.toStdString();
    // Applies to the case that sets "Work" to "Work": an unchanged name must not move records at
    // all.
    if (c.before.at(qsizetype(c.edited)) == c.newName) {
      EXPECT_EQ(renames, 0);
    }
  }
}

// A refused delete must leave both the account and its keyring entry in place; a successful one
// removes both.
TEST(MailboxListOperations, DeleteIsRefusedWhileASessionExists)
{
  auto keyring = std::make_shared<PasswordFakeKeyring::State>();
  PasswordStore passwords(std::make_unique<PasswordFakeKeyring>(keyring));
  MailboxList list = listOf({QStringLiteral("One"), QStringLiteral("Two")});
  keyring->entries.insert(list[1]->GUID, "Two-pw");
  const TMailbox *busy = list[1].get();
  // Captures busy by reference, so setting it to nullptr below ends the session without a new
  // callback.
  const auto hasSession = [&](const TMailbox &mailbox) { return &mailbox == busy; };

  EXPECT_FALSE(DeleteMailbox(list, 1, hasSession, &passwords));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(keyring->entries.contains(list[1]->GUID));

  busy = nullptr;
  EXPECT_TRUE(DeleteMailbox(list, 1, hasSession, &passwords));
  EXPECT_EQ(namesOf(list), QStringList{QStringLiteral("One")});
  EXPECT_TRUE(keyring->entries.isEmpty());
}

// Adds a password store on a fake keyring to the emptied settings. keyring must stay declared
// before passwords, because members are initialised in that order and passwords uses it.
class MailboxListPasswords : public MailboxListSettings
{
protected:
  std::shared_ptr<PasswordFakeKeyring::State> keyring =
      std::make_shared<PasswordFakeKeyring::State>();
  PasswordStore passwords{std::make_unique<PasswordFakeKeyring>(keyring)};
};

TEST_F(MailboxListPasswords, AnAccountWithAPasswordCommandStoresNoPassword)
{
  MailboxList list = listOf({QStringLiteral("One")});
  list[0]->PassCommand = QStringLiteral("pass show mail/one");
  // Runs once without a store and once with one. The account still has "One-pw" in memory, which
  // must reach neither the settings nor the keyring, while the command itself is saved and loaded.
  for (PasswordStore *store : {static_cast<PasswordStore *>(nullptr), &passwords}) {
    ASSERT_TRUE(SaveMailboxes(list, registry, store));
    EXPECT_FALSE(registry.exists(QStringLiteral("1/Pass")));
    EXPECT_TRUE(keyring->entries.isEmpty());
    MailboxList loaded;
    LoadMailboxes(loaded, 1, registry, store);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->PassCommand, QStringLiteral("pass show mail/one"));
    EXPECT_TRUE(loaded[0]->Pass.isEmpty());
  }
}

TEST_F(MailboxListPasswords, WithAKeyringNoPasswordStaysInTheSettings)
{
  // An earlier run without a keyring left an encoded password behind.
  SaveMailboxes(listOf({QStringLiteral("One")}), registry);
  MailboxList list;
  // Loading with a store still accepts the password found in the settings; the next save moves it.
  LoadMailboxes(list, 1, registry, &passwords);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->Pass, QStringLiteral("One-pw"));

  SaveMailboxes(list, registry, &passwords);
  EXPECT_FALSE(registry.exists(QStringLiteral("1/Pass")));
  // The entry is filed under the account's GUID, and the copy in the settings is gone.
  EXPECT_EQ(keyring->entries.value(list[0]->GUID), QByteArray("One-pw"));

  // The bytes C3 A4 are the UTF-8 form of U+00E4, so this also checks that keyring entries are
  // read as UTF-8.
  keyring->entries[list[0]->GUID] = "changed \xC3\xA4";
  MailboxList reloaded;
  LoadMailboxes(reloaded, 1, registry, &passwords);
  EXPECT_EQ(reloaded[0]->Pass, QStringLiteral("changed \u00E4"));
}

TEST_F(MailboxListPasswords, APasswordInTheSettingsIsNewerThanTheKeyrings)
{
  // Saved with a keyring, then saved again while none answered.
  MailboxList list = listOf({QStringLiteral("One")});
  SaveMailboxes(list, registry, &passwords);
  list[0]->Pass = QStringLiteral("newer");
  // Saved without a store, so "newer" goes to the settings and the keyring keeps its older entry;
  // the next check makes sure that both really exist.
  SaveMailboxes(list, registry);
  ASSERT_EQ(keyring->entries.value(list[0]->GUID), QByteArray("One-pw"));

  const int callsBefore = keyring->calls;
  MailboxList loaded;
  LoadMailboxes(loaded, 1, registry, &passwords);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->Pass, QStringLiteral("newer"));
  // A password in the settings settles the matter, so the keyring must not even be asked.
  EXPECT_EQ(keyring->calls, callsBefore);
}

// When the keyring refuses, saving falls back to the encoded form in the settings. The store
// remembers the refusal, so two accounts cost one call.
TEST_F(MailboxListPasswords, WithoutAKeyringThePasswordIsStoredEncoded)
{
  // Can be set after the store was built, since the keyring works on the same State.
  keyring->mode = PasswordFakeKeyring::Mode::Refuses;
  const MailboxList list = listOf({QStringLiteral("One"), QStringLiteral("Two")});
  SaveMailboxes(list, registry, &passwords);
  EXPECT_TRUE(passwords.isAbsent());
  EXPECT_EQ(keyring->calls, 1); // found absent once, not asked again
  EXPECT_EQ(registry.readString(QStringLiteral("2/Pass")), TMailbox::EncodePassword("Two-pw"));

  MailboxList loaded;
  LoadMailboxes(loaded, 2, registry, &passwords);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1]->Pass, QStringLiteral("Two-pw"));
}

} // namespace

// The refresh token of an account that signs in goes where its password would: the keyring
// when one answers, else the settings, encoded; the other OAuth2 values always stay in the
// settings. Deleting the account removes the keyring entry.
TEST_F(MailboxListPasswords, TheRefreshTokenIsStoredLikeAPassword)
{
  for (PasswordStore *store : {static_cast<PasswordStore *>(nullptr), &passwords}) {
    SCOPED_TRACE(store ? "with a keyring" : "without a keyring");
    // Both rounds use the same group and keys, so what the first one stored must not satisfy the
    // checks of the second.
    registry.remove(QString());
    keyring->entries.clear();
    MailboxList list = listOf({QStringLiteral("One")});
    list[0]->Pass.clear();
    list[0]->OAuth2Provider = QStringLiteral("microsoft");
    list[0]->OAuth2ClientId = QStringLiteral("client-1");
    list[0]->OAuth2ClientSecret = QStringLiteral("client-secret");
    list[0]->RefreshToken = QStringLiteral("refresh-token-1");
    ASSERT_TRUE(SaveMailboxes(list, registry, store));
    // The token must be in exactly one place: in the settings without a store, in the keyring with
    // one.
    EXPECT_EQ(registry.exists(QStringLiteral("1/OAuth2Token")), store == nullptr);
    EXPECT_EQ(keyring->entries.contains(list[0]->RefreshTokenKey()), store != nullptr);
    // Reads the raw settings file, since the registry interface would not show whether the token
    // or the client secret stands there in plain text. This must hold in both rounds.
    QFile file(registry.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_FALSE(content.contains("refresh-token-1"));
    EXPECT_FALSE(content.contains("client-secret"));

    MailboxList loaded;
    LoadMailboxes(loaded, 1, registry, store);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->OAuth2Provider, QStringLiteral("microsoft"));
    EXPECT_EQ(loaded[0]->OAuth2ClientId, QStringLiteral("client-1"));
    EXPECT_EQ(loaded[0]->OAuth2ClientSecret, QStringLiteral("client-secret"));
    EXPECT_EQ(loaded[0]->RefreshToken, QStringLiteral("refresh-token-1"));
    // The empty callback stands for no session check, so the account can be deleted. In the round
    // with a store this must also clear the token's keyring entry.
    EXPECT_TRUE(DeleteMailbox(loaded, 0, {}, store));
    EXPECT_TRUE(keyring->entries.isEmpty());
  }
}

// A client id without a provider does not make an OAuth2 account. Saving must drop the leftover
// value, and the account must come back as one that signs in with its password.
TEST_F(MailboxListSettings, APasswordAccountWritesNoOAuth2Values)
{
  MailboxList list = listOf({QStringLiteral("One")});
  list[0]->OAuth2ClientId = QStringLiteral("left over");
  ASSERT_TRUE(SaveMailboxes(list, registry));
  for (const char *name : {"OAuth2Provider", "OAuth2ClientId", "OAuth2Token", "OAuth2TokenUrl"})
    EXPECT_FALSE(registry.exists(QStringLiteral("1/") + QLatin1String(name))) << name;
  MailboxList loaded;
  LoadMailboxes(loaded, 1, registry);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_FALSE(loaded[0]->UsesOAuth2());
  EXPECT_EQ(loaded[0]->Pass, QStringLiteral("One-pw"));
}
