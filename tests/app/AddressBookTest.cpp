/*
 * Checks how an address book is read from vCard files and folders, and how its path is chosen. The
 * corpus test runs one body over a table that pairs a file with its expected contacts and the line
 * numbers of its skipped lines. The other tests cover folders, missing and empty books, and the
 * path, for which they change the settings and the contacts folder of the test run.
 */
#include "app/AddressBook.h"

#include "platform/Registry.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace
{

// The sample cards are read from the source tree, so the tests do not depend on the working
// directory.
QString corpus(const QString &name)
{
  return TestEnvironment::sourceFolder() + QStringLiteral("/tests/app/vcards/") + name;
}

// The line numbers of the skipped lines; 0 for a note about a whole card or file.
QList<int> skippedNumbers(const TAddressBookReading &reading)
{
  // Takes the digits between ".vcf:" and the next colon, so a note with "broken-lines.vcf:5:"
  // gives 5.
  static const QRegularExpression number(QStringLiteral("\\.vcf:(\\d+):"));
  QList<int> numbers;
  for (const QString &line : reading.SkippedLines) {
    const QRegularExpressionMatch match = number.match(line);
    numbers.append(match.hasMatch() ? match.captured(1).toInt() : 0);
  }
  return numbers;
}

std::string describe(const QList<TAddressBookContact> &contacts)
{
  QStringList text;
  for (const TAddressBookContact &contact : contacts)
    text.append(contact.Name + QStringLiteral(" <") + contact.Email + QLatin1Char('>'));
  return text.join(QStringLiteral(", ")).toStdString();
}

// One corpus file with what it must give. Both lists are compared element by element, so their
// order counts as well as their content.
struct TVCardCase {
  const char *file;
  QList<TAddressBookContact> contacts;
  QList<int> skipped;
};

class VCardCorpusTest : public ::testing::TestWithParam<TVCardCase>
{
};

TEST_P(VCardCorpusTest, GivesEachAddressWithItsNameAndSkipsBrokenLines)
{
  const TVCardCase &c = GetParam();
  const TAddressBookReading reading = ReadAddressBook(corpus(QString::fromLatin1(c.file)));
  // Must hold for the file with broken lines too: a bad line is noted in SkippedLines and does not
  // make the whole reading fail.
  EXPECT_TRUE(reading.Error.isEmpty()) << reading.Error.toStdString();
  EXPECT_EQ(reading.Contacts, c.contacts) << describe(reading.Contacts);
  EXPECT_EQ(skippedNumbers(reading), c.skipped)
      << reading.SkippedLines.join(QLatin1Char('\n')).toStdString();
}

// In the last case the seven faults named in its comment match the seven numbers in order. The
// closing 0 belongs to the card cut short, whose note has no line number; its contact is still
// expected.
INSTANTIATE_TEST_SUITE_P(
    Corpus, VCardCorpusTest,
    ::testing::Values(
        // Names from N in reading order, quoted-printable with soft breaks and 8-bit
        // charsets, a nested AGENT card that is not a contact of the book.
        TVCardCase{
            "v21-quoted-printable-charset.vcf",
            {{QStringLiteral("Dr. Jürgen Müller"), QStringLiteral("juergen.mueller@example.de")},
             {QStringLiteral("Zoë van Dijk-Jansen"), QStringLiteral("zoe@example.nl")},
             {QStringLiteral("Zoë van Dijk-Jansen"), QStringLiteral("zoe@home.example.nl")},
             {QStringLiteral("Ólafur Ægir"), QStringLiteral("olafur@example.is")}},
            {}},
        // Folded names and addresses, several addresses of one card (one of them twice in
        // another case), escapes, a card without an address.
        TVCardCase{"v30-folded-several-emails.vcf",
                   {{QStringLiteral("Anne-Marie de la Croix"),
                     QStringLiteral("anne-marie.delacroix@example.fr")},
                    {QStringLiteral("Anne-Marie de la Croix"), QStringLiteral("amc@example.org")},
                    {QStringLiteral("Smith, John"), QStringLiteral("john.smith@example.com")}},
                   {}},
        TVCardCase{"v40-params-and-utf8.vcf",
                   {{QStringLiteral("李小龍"), QStringLiteral("li@example.cn")},
                    {QStringLiteral("María José Ortega"), QStringLiteral("mjortega@example.es")}},
                   {}},
        // Stray text, a line without a colon, an unknown charset, a value that is no
        // address, a property without a name, an END too many, a card cut short.
        TVCardCase{"broken-lines.vcf",
                   {{QStringLiteral("Good Before"), QStringLiteral("kept@example.com")},
                    {QStringLiteral("Cut Short"), QStringLiteral("cut@example.com")}},
                   {1, 5, 6, 7, 8, 11, 0}}),
    [](const ::testing::TestParamInfo<TVCardCase> &param) {
      // GoogleTest allows just letters, digits and underscores in these names, so the part before
      // the first dot is used without its hyphens: "v21-quoted-printable-charset.vcf" becomes
      // "v21quotedprintablecharset".
      QString name = QString::fromLatin1(param.param.file).section(QLatin1Char('.'), 0, 0);
      return name.remove(QLatin1Char('-')).toStdString();
    });

// The expected list is in reading order, so the test fails if the files are visited in another
// order even when the same three contacts are found.
TEST(AddressBookTest, FolderIsReadFileByFileWithItsSubfoldersInNameOrder)
{
  const TAddressBookReading reading = ReadAddressBook(corpus(QStringLiteral("folder")));
  EXPECT_TRUE(reading.Error.isEmpty());
  const QList<TAddressBookContact> expected = {
      {QStringLiteral("Al"), QStringLiteral("al@example.com")},
      {QStringLiteral("Bea"), QStringLiteral("bea@example.com")},
      {QStringLiteral("Cy"), QStringLiteral("cy@example.com")}};
  EXPECT_EQ(reading.Contacts, expected) << describe(reading.Contacts);
}

// A path that does not exist and an empty path both report an error. A file of zero bytes is a
// readable book without contacts, so Error stays empty and AddressBookHasContacts answers false.
TEST(AddressBookTest, MissingBookIsAnErrorAndAnEmptyOneIsNot)
{
  EXPECT_FALSE(ReadAddressBook(corpus(QStringLiteral("absent.vcf"))).Error.isEmpty());
  EXPECT_FALSE(ReadAddressBook(QString()).Error.isEmpty());

  const QString empty = TestEnvironment::homeFolder() + QStringLiteral("/empty.vcf");
  QFile file(empty);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Closed at once, so the file exists with no content before it is read.
  file.close();
  const TAddressBookReading reading = ReadAddressBook(empty);
  EXPECT_TRUE(reading.Error.isEmpty());
  EXPECT_TRUE(reading.Contacts.isEmpty());
  EXPECT_FALSE(AddressBookHasContacts(empty));
  EXPECT_TRUE(AddressBookHasContacts(corpus(QStringLiteral("folder"))));
}

// The steps build on each other: with neither setting nor folder the path is empty, then the
// folder appears and is used, then the setting wins although the folder still exists.
TEST(AddressBookTest, PathIsTheSettingElseTheDefaultContactsFolderWhenItExists)
{
  const QString contacts = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/contacts");
  // Both sources are removed first, since a folder or setting left behind would change the first
  // answer.
  QDir(contacts).removeRecursively();
  Registry().remove(QStringLiteral("AddressBookFile"));
  EXPECT_EQ(AddressBookPath(), QString());

  ASSERT_TRUE(QDir().mkpath(contacts));
  EXPECT_EQ(AddressBookPath(), contacts);

  {
    Registry registry;
    registry.writeString(QStringLiteral("AddressBookFile"), QStringLiteral("/srv/book.vcf"));
    // Written out before AddressBookPath is asked, which is given no registry object and has to
    // find the value itself.
    ASSERT_TRUE(registry.sync());
  }
  // The setting is returned as it stands; the test never creates this file.
  EXPECT_EQ(AddressBookPath(), QStringLiteral("/srv/book.vcf"));
  Registry registry;
  // The setting is taken out again so that tests running later do not pick up this path.
  registry.remove(QStringLiteral("AddressBookFile"));
  registry.sync();
}

} // namespace
