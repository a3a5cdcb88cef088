/*
 * Checks how the conditions of a rule become RTF text, which ranges of the shown text are links,
 * and what a click on a link leads to. Conditions() turns short literals into display conditions,
 * DrawRuleDescription renders them and writes an excerpt back into them, and ResolveClick takes
 * the clicked text together with the drawn conditions. The wording comes from
 * TDescriptionTexts::FromMessageStrings(), so a changed message string also moves the expected
 * link positions.
 */
#include "rules/RuleDescription.h"
#include "rules/TCondition.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

const QByteArray kHeader =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset238 "
    "Tahoma;}{\\f1\\fswiss\\fcharset204{\\*\\fname "
    "Tahoma;}Tahoma;}}\\viewkind4\\uc1\\pard\\f0\\fs16 ";

// In the cases type 0 gives a From condition, 2 a Subject one and 3 a size limit. The defaults
// read as "contains any of", so a case spells out only what differs.
struct Cond {
  qint32 Type = 0;
  const char *Value = "";
  quint8 UseList = 0;
  quint8 Contains = 1;
  quint8 Anyone = 1;
};

std::vector<TDispCondition> Conditions(std::initializer_list<Cond> list)
{
  std::vector<TDispCondition> conditions;
  for (const Cond &c : list) {
    TDispCondition condition = TDispCondition::OfType(c.Type);
    // The literals hold UTF-8: the bytes CE A9 in one case must arrive as a single character, or
    // its code 937 would not come out.
    condition.Value = QString::fromUtf8(c.Value);
    condition.UseList = c.UseList;
    condition.bContains = c.Contains;
    condition.bAnyone = c.Anyone;
    conditions.push_back(condition);
  }
  return conditions;
}

// Padding to two digits makes every keyword from k01 to k20 five characters long with its quotes,
// which keeps the link length easy to count. If from is above to, the result is an empty string.
QString Keywords(int from, int to)
{
  QStringList lines;
  for (int i = from; i <= to; ++i)
    lines << QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0'));
  return lines.join(QStringLiteral("\r\n"));
}

struct DescriptionCase {
  // Also becomes the name of the test through the lambda at the end of the suite, so it must be
  // unique and free of blanks and punctuation.
  const char *Name;
  std::vector<TDispCondition> Conditions;
  quint8 AndOperation;
  QByteArray Lines; // between the header and " }"
  // One entry per condition, each range given as start and length in shown characters, not RTF
  // bytes. "Where the From line " takes 20 characters, then "contains : people from the White
  // List" takes 37 and the line break 2, which gives {20, 39}. The first condition has no
  // conjunction, so that range stays empty.
  QList<TConditionLinks> Links;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same namespace as the struct.
void PrintTo(const DescriptionCase &c, std::ostream *os)
{
  *os << c.Name;
}

class RuleDescriptionText : public ::testing::TestWithParam<DescriptionCase>
{
};

TEST_P(RuleDescriptionText, ProducesTheLinesAndLinkRanges)
{
  // A copy, because drawing writes into the conditions and the parameter is const.
  DescriptionCase c = GetParam();
  const TRuleDescription description =
      DrawRuleDescription(c.Conditions, c.AndOperation, TDescriptionTexts::FromMessageStrings());
  EXPECT_EQ(description.Rtf, kHeader + c.Lines + " }");
  // Stops here on a different count, since the loop indexes both lists.
  ASSERT_EQ(description.Links.size(), c.Links.size());
  for (qsizetype i = 0; i < c.Links.size(); ++i) {
    EXPECT_EQ(description.Links[i].Conjunction, c.Links[i].Conjunction) << "condition " << i;
    EXPECT_EQ(description.Links[i].Value, c.Links[i].Value) << "condition " << i;
  }
}

// The link covers the ten keywords shown: 11 characters for "contains : ", 50 for the quoted
// words, 36 for nine " or " and 2 for the break make 99. The "(...and 10 more)" tail lies outside
// it.
std::vector<TDispCondition> TwentyKeywords()
{
  auto conditions = Conditions({{2}});
  conditions[0].Value = Keywords(1, 20);
  return conditions;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleDescriptionText,
    ::testing::Values(
        DescriptionCase{"OneFromCondition",
                        Conditions({{0, "people from the White List"}}),
                        1,
                        "Where the From line contains : people from the White List\\par\r\n",
                        {{{}, {20, 39}}}},
        // The second line follows the first one's break (57 shown characters plus CR LF),
        // a space first, then the conjunction as its own link.
        DescriptionCase{"SecondConditionWithOr",
                        Conditions({{0, "people from the White List"}, {3, "100 KB"}}),
                        0,
                        "Where the From line contains : people from the White List\\par\r\n"
                        " or Where the message size is more than : 100 KB\\par\r\n",
                        {{{}, {20, 39}}, {{60, 2}, {89, 20}}}},
        DescriptionCase{"PlaceholdersWhileThereIsNoValue",
                        Conditions({{0}, {2}, {3}}),
                        1,
                        "Where the From line contains people\\par\r\n"
                        " and Where the Subject line contains specific words\\par\r\n"
                        " and Where the message size is more than size\\par\r\n",
                        {{{}, {20, 17}}, {{38, 3}, {65, 25}}, {{91, 3}, {121, 16}}}},
        DescriptionCase{"TwentyKeywordsShowTenAndTheRestCounted",
                        TwentyKeywords(),
                        1,
                        "Where the Subject line contains : 'k01' or 'k02' or 'k03' or 'k04' or "
                        "'k05' or 'k06' or 'k07' or 'k08' or 'k09' or 'k10'\\par(...and 10 "
                        "more)\r\n",
                        {{{}, {23, 99}}}},
        DescriptionCase{"AllKeywordsNeededAreJoinedByAnd",
                        Conditions({{2, "casino\r\nlottery", 0, 0, 0}}),
                        1,
                        "Where the Subject line does not contain : 'casino' and 'lottery'\\par\r\n",
                        {{{}, {23, 43}}}},
        // Only the braces and the user's backslash are escaped: the language text's \par
        // stays a control word.
        DescriptionCase{"BackslashAndBracesShownAsTyped",
                        Conditions({{2, "a\\b{c}"}}),
                        1,
                        "Where the Subject line contains : 'a\\\\b\\{c\\}'\\par\r\n",
                        {{{}, {23, 21}}}},
        DescriptionCase{"NonLatinKeywordThroughItsCode",
                        Conditions({{2, "\xce\xa9x"}}),
                        1,
                        "Where the Subject line contains : '\\u937\\'CEx'\\par\r\n",
                        {{{}, {23, 17}}}}),
    [](const auto &testCase) { return std::string(testCase.param.Name); });

TEST(RuleDescription, ExcerptIsTheValueLinkUpToTheBreakAndReachesTheSourceCondition)
{
  TCondition source;
  source.CondType = CondFrom;
  source.Substrings = QStringLiteral("people from the Black List");
  source.bContains = 1;
  // The display condition stays tied to source, as drawing writes the excerpt into both, so source
  // has to outlive it.
  std::vector<TDispCondition> conditions{TDispCondition::From(source)};
  DrawRuleDescription(conditions, 0, TDescriptionTexts::FromMessageStrings());
  EXPECT_EQ(conditions[0].Excerpt, QStringLiteral("contains : people from the Black List"));
  EXPECT_EQ(source.DisplayExcerpt, conditions[0].Excerpt);

  // At most fifty characters of a long value.
  conditions[0].Value = QString(80, u'x');
  // The limit applies to the excerpt as a whole, and a second drawing replaces the excerpt of the
  // first.
  DrawRuleDescription(conditions, 0, TDescriptionTexts::FromMessageStrings());
  EXPECT_EQ(conditions[0].Excerpt.size(), 50);
}

struct ClickCase {
  const char *Name;
  const char *Clicked;
  bool Conjunction;
  // Indexes into the conditions drawn by the test, in list order; empty for a conjunction and for
  // text that matches nothing.
  QList<int> Conditions;
};

void PrintTo(const ClickCase &c, std::ostream *os)
{
  *os << c.Name;
}

class RuleDescriptionClick : public ::testing::TestWithParam<ClickCase>
{
};

TEST_P(RuleDescriptionClick, ResolvesToTheSwitchOrTheConditions)
{
  const ClickCase &c = GetParam();
  const TDescriptionTexts texts = TDescriptionTexts::FromMessageStrings();
  // Two conditions that read the same, a Subject condition and one without a value.
  auto conditions = Conditions(
      {{0, "people from the White List"}, {0, "people from the White List"}, {2, "and"}, {3}});
  // Drawing comes first so that the conditions carry their excerpts when the click is resolved.
  DrawRuleDescription(conditions, 1, texts);
  const TClickTarget target = ResolveClick(QString::fromUtf8(c.Clicked), conditions, texts);
  EXPECT_EQ(target.Conjunction, c.Conjunction);
  EXPECT_EQ(target.Conditions, c.Conditions);
}

// A keyword "and" is shown as "contains : 'and'", so it cannot be mistaken for the bare
// conjunction. The start of a value, such as "contains : people", is not enough to find its
// condition.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleDescriptionClick,
    ::testing::Values(ClickCase{"AndOpensTheSwitchNeverAValue", "and", true, {}},
                      ClickCase{"OrOpensTheSwitch", "or", true, {}},
                      ClickCase{"SameTextOpensBothConditions",
                                "contains : people from the White List\r\n",
                                false,
                                {0, 1}},
                      ClickCase{"KeywordValue", "contains : 'and'\r\n", false, {2}},
                      ClickCase{"Placeholder", "more than size\r\n", false, {3}},
                      ClickCase{"UnknownText", "contains : people", false, {}}),
    [](const auto &testCase) { return std::string(testCase.param.Name); });

TEST(RuleDescription, KeywordSentenceQuotesEveryKeyword)
{
  const TDescriptionTexts texts = TDescriptionTexts::FromMessageStrings();
  auto conditions = Conditions({{2, "casino\r\nlottery"}});
  // Unlike the drawn line, this sentence has no colon after the verb.
  EXPECT_EQ(KeywordSentence(conditions[0], texts),
            QStringLiteral("Where the Subject line contains 'casino' or 'lottery'"));
  conditions[0].bContains = 0;
  conditions[0].bAnyone = 0;
  EXPECT_EQ(KeywordSentence(conditions[0], texts),
            QStringLiteral("Where the Subject line does not contain 'casino' and 'lottery'"));
}

} // namespace
