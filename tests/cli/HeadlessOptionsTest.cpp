/*
 * Feeds command lines to the argument parser and checks which are accepted, what they are turned
 * into and which are refused. The first two tests go through ParseHeadlessArguments, mostly by way
 * of Parse(), and look at the resulting fields or just at IsValid(). The last one calls
 * ReadProgramStart, which sorts a whole start into window, help, version, headless or bad
 * arguments.
 */
#include "cli/THeadlessOptions.h"

#include <gtest/gtest.h>

namespace
{

// Puts the program name in front, as in a real argument list, and splits at spaces with no regard
// to quotes. An argument that contains a space therefore needs a direct call to
// ParseHeadlessArguments.
THeadlessOptions Parse(const QString &line)
{
  return ParseHeadlessArguments(
      (QStringLiteral("vantrel ") + line).split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// The trailing space matters here and in the next two constants, since the tests append further
// options directly.
const QString kAdd = QStringLiteral("--add-mailbox Box --host h --user u --password-file f ");
// Names no provider: each test adds its own --oauth2, and only the custom one goes with kCustom.
const QString kSignIn = QStringLiteral("--add-mailbox Box --host h --user u --client-id c ");
const QString kCustom = QStringLiteral("--authorization-url https://a/ --token-url https://t/ ");

} // namespace

TEST(HeadlessOptionsTest, AcceptsTheDocumentedCommandLines)
{
  const QString fingerprint = QStringLiteral("ab:CD:") + QStringLiteral("0f").repeated(30);
  const THeadlessOptions add =
      Parse(kAdd + QStringLiteral("--port 1995 --apop --ssl --trust-fingerprint ") + fingerprint);
  ASSERT_TRUE(add.IsValid()) << add.Error.toStdString();
  EXPECT_EQ(add.Command, THeadlessOptions::TCommand::AddMailbox);
  EXPECT_EQ(add.Name, QStringLiteral("Box"));
  EXPECT_EQ(add.Port, 1995);
  EXPECT_TRUE(add.Apop && add.Ssl && !add.StartTls);
  // Colons are dropped and letters raised: "ab:CD:" plus 60 digits becomes the 64 hex digits of a
  // SHA-256 value.
  EXPECT_EQ(add.Fingerprint, QStringLiteral("ABCD") + QStringLiteral("0F").repeated(30));

  // The words of the command are split later, without a shell; here it is one argument.
  const THeadlessOptions commanded = ParseHeadlessArguments(
      {QStringLiteral("vantrel"), QStringLiteral("--add-mailbox"), QStringLiteral("Box"),
       QStringLiteral("--host"), QStringLiteral("h"), QStringLiteral("--user"), QStringLiteral("u"),
       QStringLiteral("--password-command"), QStringLiteral("pass show 'mail/my box'")});
  ASSERT_TRUE(commanded.IsValid()) << commanded.Error.toStdString();
  EXPECT_EQ(commanded.PasswordCommand, QStringLiteral("pass show 'mail/my box'"));
  EXPECT_TRUE(commanded.PasswordFile.isEmpty());

  const THeadlessOptions signIn = Parse(
      kSignIn + QStringLiteral("--oauth2 custom --client-secret-file s --scope pop ") + kCustom);
  ASSERT_TRUE(signIn.IsValid()) << signIn.Error.toStdString();
  EXPECT_EQ(signIn.OAuth2Provider, QStringLiteral("custom"));
  EXPECT_EQ(signIn.ClientId, QStringLiteral("c"));
  EXPECT_EQ(signIn.ClientSecretFile, QStringLiteral("s"));
  EXPECT_EQ(signIn.TokenUrl, QStringLiteral("https://t/"));
  EXPECT_EQ(signIn.Scope, QStringLiteral("pop"));
  // The provider's name is matched whatever its case, and a known provider needs no endpoint
  // addresses.
  EXPECT_TRUE(Parse(kSignIn + QStringLiteral("--oauth2 Microsoft --ssl")).IsValid());

  const THeadlessOptions check =
      Parse(QStringLiteral("--check --mailbox A --json --mailbox B --erase-marked"));
  ASSERT_TRUE(check.IsValid()) << check.Error.toStdString();
  // Each --mailbox adds a name in the order given, even with another option in between.
  EXPECT_EQ(check.MailboxNames, QStringList({"A", "B"}));
  EXPECT_TRUE(check.Json && check.EraseMarked);

  const THeadlessOptions trust =
      Parse(QStringLiteral("--check --mailbox A --trust-fingerprint ") + fingerprint);
  ASSERT_TRUE(trust.IsValid()) << trust.Error.toStdString();
  EXPECT_EQ(trust.Fingerprint, add.Fingerprint);
}

TEST(HeadlessOptionsTest, RefusesBadCommandLines)
{
  // Ports 0 and 65536 lie just outside the range 1 to 65535. Of the two bad fingerprints one is
  // too short, while the other has the right 64 characters but no hex digits. In "--mailbox
  // --json" the option must not be taken for the missing name.
  const QStringList bad = {
      QStringLiteral("--add-mailbox"),
      QStringLiteral("--add-mailbox Box --host h --user u"),
      kAdd + QStringLiteral("--port 0"),
      kAdd + QStringLiteral("--port 65536"),
      kAdd + QStringLiteral("--port x"),
      kAdd + QStringLiteral("--ssl --starttls"),
      kAdd + QStringLiteral("--trust-fingerprint 1234"),
      kAdd + QStringLiteral("--trust-fingerprint ") + QStringLiteral("zz").repeated(32),
      kAdd + QStringLiteral("--json"),
      kAdd + QStringLiteral("--password-command cmd"), // a password from two places
      QStringLiteral("--add-mailbox Box --host h --user u --password-command"),
      // OAuth2: a known provider, a client ID, no password, custom endpoints only for custom.
      kSignIn + QStringLiteral("--oauth2 yahoo"),
      QStringLiteral("--add-mailbox Box --host h --user u --oauth2 google"),
      kSignIn + QStringLiteral("--oauth2 google --password-file f"),
      kSignIn + QStringLiteral("--oauth2 google --apop"),
      kSignIn + QStringLiteral("--oauth2 custom --token-url https://t/"),
      kSignIn + QStringLiteral("--oauth2 google ") + kCustom,
      kAdd + QStringLiteral("--client-id c"),
      QStringLiteral("--check --mailbox"),
      QStringLiteral("--check --mailbox --json"),
      QStringLiteral("--check --port 5"),
      // A fingerprint is one server's: it needs exactly one mailbox.
      QStringLiteral("--check --trust-fingerprint ") + QStringLiteral("ab").repeated(32),
      QStringLiteral("--check --mailbox A --mailbox B --trust-fingerprint ") +
          QStringLiteral("ab").repeated(32),
  };
  // Only the refusal is checked, not its reason. If a new rule made kAdd itself invalid, these
  // lines would still pass, and the accepting test above would be the one to fail.
  for (const QString &line : bad)
    EXPECT_FALSE(Parse(line).IsValid()) << line.toStdString();
  EXPECT_FALSE(IsHeadlessCommand({QStringLiteral("vantrel"), QStringLiteral("/L")}));
  EXPECT_FALSE(IsHeadlessCommand({QStringLiteral("vantrel")}));
}

// What a start asks for is known before any application object exists; the window system's
// own options (with their values) are no unknown options.
TEST(HeadlessOptionsTest, TellsWhatAStartAsksFor)
{
  using TKind = TProgramStart::TKind;
  // Help wins over an unknown option beside it, as in "-h --frobnicate". An option that only goes
  // with a command, such as --json, is a bad argument when it stands without one. Window system
  // options may take their value as the next word or after an equals sign.
  const std::pair<const char *, TKind> cases[] = {
      {"", TKind::Window},
      {"/L", TKind::Window},
      {"/INTL /UnInstall /S", TKind::Window},
      {"-platform offscreen", TKind::Window},
      {"--platform offscreen -reverse -style=fusion", TKind::Window},
      {"-style --help", TKind::Window}, // a value, though it looks like an option
      {"--help", TKind::Help},
      {"-h --frobnicate", TKind::Help},
      {"/L --version", TKind::Version},
      {"--check --json", TKind::Headless},
      {"--add-mailbox Box", TKind::Headless},
      {"--frobnicate", TKind::BadArguments},
      {"/L -x", TKind::BadArguments},
      {"-platform offscreen --json", TKind::BadArguments},
  };
  for (const auto &[line, kind] : cases) {
    // For the empty line the split leaves just the program name, because the empty part after the
    // space is skipped.
    const QStringList arguments = (QStringLiteral("vantrel ") + QString::fromLatin1(line))
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const TProgramStart start = ReadProgramStart(arguments);
    EXPECT_EQ(start.Kind, kind) << line;
    // The error text must be there for BadArguments and empty for every other kind.
    EXPECT_EQ(start.Error.isEmpty(), kind != TKind::BadArguments) << line;
  }
}
