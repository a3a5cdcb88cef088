/*
 * Tests the text handling behind the rules: splitting a sender into name and address, bringing
 * keyword lists into a normal form, and searching a text for keywords. The first two are checked
 * against written-out results. The matcher is checked against two slow but obvious searches on
 * random input, where a short alphabet and short keywords make hits and overlaps frequent.
 */
#include "rules/NormalizeKeywords.h"
#include "rules/SplitAddress.h"
#include "rules/TCondition.h"
#include "rules/TKeywordMatcher.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <climits>

TEST(SplitAddressTest, Cases)
{
  // Only the empty text fails: one without an address still succeeds, with the whole text as its
  // name. With several addresses the last one counts, and what precedes it stays in the name.
  const struct {
    const char *Text;
    const char *Name;
    const char *Address;
    bool Success;
  } cases[] = {
      {"", "", "", false},
      {"John Doe <john.doe@example.com>", "John Doe", "john.doe@example.com", true},
      {"  John Doe   <john@example.com>  ", "John Doe", "john@example.com", true},
      {"john@example.com", "", "john@example.com", true},
      {"<john@example.com>", "", "john@example.com", true},
      {"No address here", "No address here", "", true},
      // The "@" as second character: the whole text is the name.
      {"j@example.com", "j@example.com", "", true},
      {"@example.com", "@example.com", "", true},
      {"Dup <a@b.com> <last@c.org>", "Dup <a@b.com>", "last@c.org", true},
      // Only ASCII letters make an address.
      {"Ünïcode <ü@x.com>", "Ünïcode <ü", "@x.com", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    const TSplitAddress split = SplitAddress(QString::fromUtf8(c.Text));
    EXPECT_EQ(split.Name, QString::fromUtf8(c.Name));
    EXPECT_EQ(split.Address, QString::fromUtf8(c.Address));
    EXPECT_EQ(split.Success, c.Success);
  }
}

TEST(NormalizeKeywordsTest, SortsIgnoringCaseKeepsDuplicatesAndDropsTrailingBreaks)
{
  TCondition condition;
  // Mixes the three kinds of line break. The final break is dropped but the blank line before it
  // is kept and sorts to the front, which makes five lines. The two apples are compared in lower
  // case, as their order between themselves is left open.
  condition.Substrings = QStringLiteral("pear\nApple\r\napple\rBanana\r\n\r\n");
  NormalizeKeywords(condition);
  const QStringList lines = condition.Substrings.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 5) << condition.Substrings.toStdString();
  EXPECT_EQ(lines.at(0), QString());
  EXPECT_EQ(lines.at(1).toLower(), QStringLiteral("apple"));
  EXPECT_EQ(lines.at(2).toLower(), QStringLiteral("apple"));
  EXPECT_EQ(lines.mid(3), (QStringList{QStringLiteral("Banana"), QStringLiteral("pear")}));
}

namespace
{

// The earliest position in the subject wins, and at one position the lowest keyword index. With
// "b", "ab", "a" and the subject "cab" the result is 1: at position 1 "ab" fits and is listed
// before "a". Empty keywords are passed over; -1 means nothing was found.
int naiveFirst(const QStringList &keywords, const QString &subject)
{
  for (qsizetype pos = 0; pos < subject.size(); ++pos)
    for (int k = 0; k < keywords.size(); ++k)
      if (!keywords.at(k).isEmpty() && QStringView(subject).mid(pos).startsWith(keywords.at(k)))
        return k;
  return -1;
}

// An empty list counts as found, but one empty keyword makes the answer false.
bool naiveAll(const QStringList &keywords, const QString &subject)
{
  for (const QString &keyword : keywords)
    if (keyword.isEmpty() || !subject.contains(keyword))
      return false;
  return true;
}

QString randomText(QRandomGenerator &random, int maxLength)
{
  static const QString alphabet = QStringLiteral("abcab é");
  QString text;
  const int length = int(random.bounded(maxLength + 1));
  for (int i = 0; i < length; ++i)
    text += alphabet.at(random.bounded(int(alphabet.size())));
  return text;
}

} // namespace

// The indexed search must give exactly what the plain search over every position gives.
TEST(TKeywordMatcherTest, AgreesWithThePlainSearch)
{
  // A constant seed repeats the same rounds on each run, so a failure can be reproduced.
  QRandomGenerator random(20240601);
  for (int round = 0; round < 3000; ++round) {
    QStringList keywords;
    const int count = int(random.bounded(6));
    for (int i = 0; i < count; ++i)
      keywords << randomText(random, 3);
    const QString subject = randomText(random, 12);
    // A final line break adds no line (and "\r\n" alone is one empty line).
    const QString text = keywords.join(QStringLiteral("\r\n"));
    const TKeywordMatcher matcher(count == 0 ? text : text + QStringLiteral("\r\n"));
    ASSERT_EQ(matcher.Lowered(), keywords);
    ASSERT_EQ(matcher.FirstFound(subject), naiveFirst(keywords, subject))
        << keywords.join(u'|').toStdString() << " / " << subject.toStdString();
    ASSERT_EQ(matcher.AllFound(subject), naiveAll(keywords, subject))
        << keywords.join(u'|').toStdString() << " / " << subject.toStdString();
    // Runs from 0 to count + 1, so it also asks for more keywords than there are; qMax then keeps
    // the whole list. The index found counts from the start of the tail.
    const int last = int(random.bounded(count + 2));
    const QStringList tail = keywords.mid(qMax(0, count - last));
    ASSERT_EQ(matcher.Last(last).FirstFound(subject), naiveFirst(tail, subject));
  }
}
