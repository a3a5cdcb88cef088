/*
 * Checks how a mailbox is turned into settings values and back. The password tests call the
 * encoder and decoder directly, and the settings tests go through SaveToRegistry and
 * LoadFromRegistry with groups named by number. Between them they fix the stored password format,
 * the defaults for absent values and the removal of a password that is kept elsewhere.
 */
#include "app/TMailbox.h"
#include "platform/Registry.h"

#include <QFile>
#include <gtest/gtest.h>

namespace
{

QByteArray allBytes()
{
  QByteArray bytes;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b)
    bytes.append(char(b));
  return bytes;
}

TEST(TMailboxPassword, EncodingRoundTripsEveryByteAsPrintableLetters)
{
  const QByteArray cases[] = {QByteArray(), QByteArray("secret"),
                              QByteArray("p\xE4ssw\xF6rd\xFF\x80"), allBytes()};
  for (const QByteArray &clear : cases) {
    const QString stored = TMailbox::EncodePassword(clear);
    EXPECT_EQ(stored.size(), clear.size() * 2);
    for (const QChar c : stored)
      EXPECT_TRUE(c >= QLatin1Char('A') && c <= QLatin1Char('P')) << stored.toStdString();
    EXPECT_EQ(TMailbox::DecodePassword(stored), clear);
  }
  // 'b' is 0x62: the low half 2 becomes 'C' and the high half 6 becomes 'G'.
  EXPECT_EQ(TMailbox::EncodePassword("b"), QStringLiteral("CG")); // low half first
}

TEST(TMailboxPassword, DecodingSkipsNoiseAndIgnoresALoneLastCharacter)
{
  struct Case {
    const char *stored;
    QByteArray clear;
  } const cases[] = {
      {"", QByteArray()},
      {"C", QByteArray()},
      {"CGA", QByteArray("b")},
      {"@CG", QByteArray("b")},
      {" \r\n CG\nCG", QByteArray("bb")},
      // Only the first character of a pair is checked; the second wraps modulo 256.
      {"C@", QByteArray("\xF2")},
      {"ZA", QByteArray("\x19")},
  };
  // In "C@" the first character gives 2 and '@', one below 'A', gives -1, so 2 - 16 = -14, which
  // is 0xF2 as a byte. In "ZA" the 'Z' counts as 25, past the 15 a half byte can hold, and gives
  // 0x19.
  for (const Case &c : cases)
    EXPECT_EQ(TMailbox::DecodePassword(QString::fromLatin1(c.stored)), c.clear) << c.stored;
}

class TMailboxSettings : public ::testing::Test
{
protected:
  void SetUp() override { registry.remove(QString()); }
  Registry registry;
};

TEST_F(TMailboxSettings, EveryValueSurvivesTheSettingsFile)
{
  TMailbox saved;
  // Quotes, backslashes, comma, equals sign, semicolon and hash can all carry meaning in a
  // settings file, so the name holds each of them beside non-ASCII letters.
  saved.Name = QStringLiteral("Mum's \"box\" C:\\mail\\ \u00DCber \u65E5\u672C, a=b; #1");
  saved.Host = QStringLiteral("pop.example.org");
  saved.User = QStringLiteral("m\u00FCller@example.org");
  saved.Pass = QStringLiteral("p\u00E4ss \"w\\rd\" \u20AC");
  saved.AuthType = TMailbox::atAPOP;
  // Port 1995, like atAPOP and UseSTLS, differs from what a missing value loads as, so a value
  // lost on the way would show.
  saved.ServerPort = 1995;
  saved.AutoCheck = true;
  saved.UseSSL = false;
  saved.UseSTLS = true;
  saved.GUID = TMailbox::NewGUID();
  saved.TrustedFingerprint = QStringLiteral("AB01").repeated(16);
  saved.SaveToRegistry(registry, QStringLiteral("1"));
  // The values must be written out before the file is opened and searched below.
  ASSERT_TRUE(registry.sync());

  QFile file(registry.fileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  EXPECT_FALSE(content.contains(saved.Pass.toUtf8()));
  // A settings file may hold non-ASCII letters in escaped form, which the search for the whole
  // password would miss; this piece is plain ASCII.
  EXPECT_FALSE(content.contains("ss \""));

  Registry reread;
  TMailbox loaded;
  ASSERT_TRUE(loaded.LoadFromRegistry(reread, QStringLiteral("1")));
  EXPECT_EQ(loaded.Name, saved.Name);
  EXPECT_EQ(loaded.Host, saved.Host);
  EXPECT_EQ(loaded.User, saved.User);
  EXPECT_EQ(loaded.Pass, saved.Pass);
  EXPECT_EQ(loaded.AuthType, saved.AuthType);
  EXPECT_EQ(loaded.ServerPort, saved.ServerPort);
  EXPECT_EQ(loaded.AutoCheck, saved.AutoCheck);
  EXPECT_EQ(loaded.UseSSL, saved.UseSSL);
  EXPECT_EQ(loaded.UseSTLS, saved.UseSTLS);
  EXPECT_EQ(loaded.GUID, saved.GUID);
  EXPECT_EQ(loaded.TrustedFingerprint, saved.TrustedFingerprint);
}

TEST_F(TMailboxSettings, MissingValuesTakeTheDefaultsOfANewAccount)
{
  registry.writeString(QStringLiteral("1/Name"), QStringLiteral("Old"));
  TMailbox loaded;
  // Values other than the defaults show that loading assigns the default for an absent key and
  // does not leave the field as it was.
  loaded.ServerPort = 1;
  loaded.UseSSL = true;
  ASSERT_TRUE(loaded.LoadFromRegistry(registry, QStringLiteral("1")));
  EXPECT_EQ(loaded.ServerPort, 110);
  EXPECT_FALSE(loaded.UseSSL);
  EXPECT_FALSE(loaded.UseSTLS);
  EXPECT_EQ(loaded.AuthType, TMailbox::atBasic);
  EXPECT_TRUE(loaded.AutoCheck);
  EXPECT_TRUE(loaded.Pass.isEmpty());
  EXPECT_TRUE(loaded.TrustedFingerprint.isEmpty());
}

TEST_F(TMailboxSettings, AMissingGroupIsNotLoadedAndNotCreated)
{
  TMailbox loaded;
  EXPECT_FALSE(loaded.LoadFromRegistry(registry, QStringLiteral("7")));
  EXPECT_FALSE(registry.subkeys().contains(QStringLiteral("7")));
}

TEST_F(TMailboxSettings, PasswordKeptElsewhereLeavesNoPassValue)
{
  TMailbox mailbox;
  mailbox.Name = QStringLiteral("Home");
  mailbox.Pass = QStringLiteral("secret");
  // This first save puts a Pass value in place, so the second one has to remove it; merely not
  // writing it would leave the old password behind.
  mailbox.SaveToRegistry(registry, QStringLiteral("1"));
  ASSERT_TRUE(registry.exists(QStringLiteral("1/Pass")));
  mailbox.SaveToRegistry(registry, QStringLiteral("1"), TMailbox::PassStorage::Elsewhere);
  EXPECT_FALSE(registry.exists(QStringLiteral("1/Pass")));
}

TEST(TMailboxGUID, NewGUIDIsBracedUpperCaseAndFresh)
{
  const QString guid = TMailbox::NewGUID();
  // 32 hex digits, 4 hyphens and 2 braces make 38.
  EXPECT_EQ(guid.size(), 38);
  EXPECT_TRUE(guid.startsWith(QLatin1Char('{')) && guid.endsWith(QLatin1Char('}')));
  EXPECT_EQ(guid, guid.toUpper());
  EXPECT_NE(guid, TMailbox::NewGUID());
}

} // namespace
