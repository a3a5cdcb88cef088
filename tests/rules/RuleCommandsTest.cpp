/*
 * Checks the rule commands on plain texts, lists and rules: subject words offered as keywords,
 * additions to the address lists, rules that use those lists, keyword clean-up, size fields and
 * keyword search. Most tests loop over a table of inputs and expected results. The address list
 * test is parameterised instead, so that each case starts with fresh tables in its own temporary
 * folder. The tests for adding keywords and for searching carry state from one step to the next,
 * so the order of their steps matters.
 */
#include "rules/RuleCommands.h"
#include "rules/TRulesList.h"

#include "store/TTables.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Lets the tables below spell string lists as UTF-8 literals.
QStringList Lines(std::initializer_list<const char *> lines)
{
  QStringList list;
  for (const char *line : lines)
    list << QString::fromUtf8(line);
  return list;
}

struct CombinationCase {
  const char *Subject;
  QStringList Expected; // longest first; equal lengths in alphabetical order
};

// The candidates are the subject as written, pairs of neighbouring words joined by one space, and
// single words. "Free casino bonus" therefore gives no "Free bonus". In "Hi, hi!  you?" the second
// "hi" is dropped as a single word because it differs from "Hi" only in case, yet it still takes
// part in both pairs. For "a:b" the pair "a b" is as long as the subject and comes first, since a
// space sorts before a colon.
TEST(RuleCommands, SubjectWordCombinations)
{
  const CombinationCase cases[] = {
      {"Free casino bonus",
       Lines({"Free casino bonus", "casino bonus", "Free casino", "casino", "bonus", "Free"})},
      {"Win", Lines({"Win"})},
      {"", Lines({""})},
      // Separators around words, a word repeated in another case, pairs across separators.
      {"Hi, hi!  you?", Lines({"Hi, hi!  you?", "hi you", "Hi hi", "you", "Hi"})},
      {"a:b", Lines({"a b", "a:b", "a", "b"})},
  };
  for (const CombinationCase &c : cases)
    EXPECT_EQ(SubjectWordCombinations(QString::fromUtf8(c.Subject)), c.Expected) << c.Subject;
}

// Holds bare pointers so that expected entries can be written as literals; for actual entries the
// fixture keeps the strings alive.
struct ListEntryText {
  const char *Name;
  const char *Email;
};

// Each case states both lists in full, so an unwanted change to the list that is not the target
// shows up too.
struct AddToListCase {
  const char *Name;
  TAddressList Target;
  QStringList Lines;
  // Counts only the entries added: moving a sender from the White List to the Black List counts as
  // 1.
  int Added;
  std::vector<ListEntryText> White; // in ID order after the call
  std::vector<ListEntryText> Black;
};

class RuleCommandsAddToList : public ::testing::TestWithParam<AddToListCase>
{
protected:
  // The returned pointers refer to strings in m_names, so they are valid only until the next call.
  // The test finishes comparing one list before it asks for the other.
  std::vector<ListEntryText> Entries(TAddressList list)
  {
    m_names.clear();
    std::vector<ListEntryText> entries;
    QList<TListEntry> all = m_tables.ListEntries(list);
    // Sorting by ID makes the comparison independent of the order in which ListEntries returns the
    // entries.
    std::sort(all.begin(), all.end(), [](auto &a, auto &b) { return a.ID < b.ID; });
    for (const TListEntry &entry : all)
      m_names.push_back({entry.Name.toStdString(), entry.Email.toStdString()});
    // A second loop, because m_names must have stopped growing before pointers are taken: a
    // reallocation moves the strings and would leave earlier pointers dangling.
    for (const auto &[name, email] : m_names)
      entries.push_back({name.c_str(), email.c_str()});
    return entries;
  }

  // Declared before m_tables, whose initialiser uses its path; being destroyed in reverse order,
  // the tables go before the folder does.
  QTemporaryDir m_dir;
  TTables m_tables{m_dir.path() + u'/'};
  std::vector<std::pair<std::string, std::string>> m_names;
};

// Without this GoogleTest would print the parameter as raw bytes.
void PrintTo(const AddToListCase &c, std::ostream *os)
{
  *os << c.Name;
}

void ExpectEntries(const std::vector<ListEntryText> &actual,
                   const std::vector<ListEntryText> &expected, const char *list)
{
  // Stops before the loop could index past the shorter list. It leaves only this function, so the
  // caller still goes on to compare the other list.
  ASSERT_EQ(actual.size(), expected.size()) << list;
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_STREQ(actual[i].Name, expected[i].Name) << list << " entry " << i;
    EXPECT_STREQ(actual[i].Email, expected[i].Email) << list << " entry " << i;
  }
}

TEST_P(RuleCommandsAddToList, AddsOnlyWhatIsNotThere)
{
  const AddToListCase &c = GetParam();
  // Fatal, because the entries below can only be added to open tables.
  ASSERT_TRUE(m_tables.OpenTables());
  // Every case starts from two white entries whose addresses differ only in case, and one black
  // entry that has a name but no address.
  m_tables.AppendEntry(TAddressList::WhiteList, QStringLiteral("Ann"),
                       QStringLiteral("ann@example.com"));
  m_tables.AppendEntry(TAddressList::WhiteList, QStringLiteral("Annie"),
                       QStringLiteral("ANN@example.com"));
  m_tables.AppendEntry(TAddressList::BlackList, QStringLiteral("Spam King"), QString());

  EXPECT_EQ(AddToList(m_tables, c.Lines, c.Target), c.Added);
  ExpectEntries(Entries(TAddressList::WhiteList), c.White, "White List");
  ExpectEntries(Entries(TAddressList::BlackList), c.Black, "Black List");
}

// The case names are used as test names unchanged, so they must be unique and contain no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleCommandsAddToList,
    ::testing::Values(AddToListCase{"SameLineTwiceAddsOneEntry",
                                    TAddressList::WhiteList,
                                    Lines({"Bob <bob@example.com>", "bob <BOB@example.com>"}),
                                    1,
                                    {{"Ann", "ann@example.com"},
                                     {"Annie", "ANN@example.com"},
                                     {"Bob", "bob@example.com"}},
                                    {{"Spam King", ""}}},
                      AddToListCase{"SameAddressAnotherNameAddsASecondEntry",
                                    TAddressList::WhiteList,
                                    Lines({"Annabel <ann@example.com>", "Annie <ann@EXAMPLE.com>"}),
                                    1,
                                    {{"Ann", "ann@example.com"},
                                     {"Annie", "ANN@example.com"},
                                     {"Annabel", "ann@example.com"}},
                                    {{"Spam King", ""}}},
                      AddToListCase{"SenderMovedToBlackListLeavesTheFirstWhiteEntry",
                                    TAddressList::BlackList,
                                    Lines({"Ann <ann@example.com>"}),
                                    1,
                                    {{"Annie", "ANN@example.com"}},
                                    {{"Spam King", ""}, {"Ann", "ann@example.com"}}},
                      AddToListCase{"NameWithoutAddressBlocksByName",
                                    TAddressList::BlackList,
                                    Lines({"Lottery Office", "spam king", "", "   "}),
                                    1,
                                    {{"Ann", "ann@example.com"}, {"Annie", "ANN@example.com"}},
                                    {{"Spam King", ""}, {"Lottery Office", ""}}},
                      AddToListCase{"WhiteListNeverTouchesTheBlackList",
                                    TAddressList::WhiteList,
                                    Lines({"Spam King", "<ann@example.com>"}),
                                    2,
                                    {{"Ann", "ann@example.com"},
                                     {"Annie", "ANN@example.com"},
                                     {"Spam King", ""},
                                     {"", "ann@example.com"}},
                                    {{"Spam King", ""}}}),
    [](const auto &testCase) { return std::string(testCase.param.Name); });

// Builds a rule with a single condition and sets only the fields that HasListRule is tested on;
// the caller owns the rule.
std::unique_ptr<TRule> RuleWith(qint32 condType, quint8 useList, quint8 enabled)
{
  auto rule = std::make_unique<TRule>();
  rule->Enabled = enabled;
  TCondition *condition = rule->AddCondition();
  condition->CondType = condType;
  condition->UseList = useList;
  return rule;
}

TEST(RuleCommands, ListRuleIsFoundWhateverItsStateAndOfferedOtherwise)
{
  TRulesList rules;
  // This rule uses the White List but tests the To field, so it does not count as a list rule. The
  // next one tests From and counts although it is disabled.
  rules.Add(RuleWith(CondTo, UseWhiteList, 1));
  rules.Add(RuleWith(CondFrom, UseBlackList, 0));
  EXPECT_FALSE(HasListRule(rules, TAddressList::WhiteList));
  EXPECT_TRUE(HasListRule(rules, TAddressList::BlackList));

  const struct {
    TAddressList List;
    quint8 Action;
    const char *Value;
  } offers[] = {{TAddressList::WhiteList, ActGood, "people from the White List"},
                {TAddressList::BlackList, ActBadAndMark, "people from the Black List"}};
  for (const auto &offer : offers) {
    const auto rule = MakeListRule(rules, offer.List);
    // The list holds two rules, so the new one is number 3. The second offer gets the same number
    // because the first was never added to the list.
    EXPECT_EQ(rule->Name, QStringLiteral("Rule #3"));
    EXPECT_EQ(rule->Action, offer.Action);
    EXPECT_EQ(rule->Enabled, 1);
    ASSERT_EQ(rule->ConditionCount(), 1);
    const TCondition &condition = *rule->Condition(0);
    EXPECT_EQ(condition.CondType, CondFrom);
    EXPECT_EQ(condition.UseList, quint8(offer.List));
    EXPECT_EQ(condition.Substrings, QString::fromUtf8(offer.Value));
    EXPECT_EQ(condition.bContains, 1);
    EXPECT_EQ(condition.bAnyone, 1);
    // The condition must point back to the rule that owns it.
    EXPECT_EQ(condition.Rule, rule.get());
  }
}

struct OptimizeCase {
  const char *Name;
  const char *Substrings;
  const char *Expected;
};

// A keyword goes when it contains another one that is long enough: "free money now" goes because
// of "free money", but "winner" stays beside the short "win". The remaining words are sorted
// without regard to case, and each ends with a line break.
TEST(RuleCommands, OptimizeKeywordsLists)
{
  const OptimizeCase cases[] = {
      {"ShortWordsRemoveNothing", "winner\r\nfree money now\r\nwin\r\nfree money",
       "free money\r\nwin\r\nwinner\r\n"},
      {"BlankLinesGo", "b\r\n\r\n  \r\nabcd", "abcd\r\nb\r\n"},
      {"ContainingIsCaseSensitive", "Casino night\r\ncasino\r\nmy casino",
       "casino\r\nCasino night\r\n"},
      {"DuplicatesOfLongWordsGo", "lottery\r\nlottery\r\nLOTTERY", "lottery\r\nLOTTERY\r\n"},
      {"EmptyListStaysEmpty", "", ""},
  };
  // All cases become conditions of one rule, so a single call treats them all and its counts are
  // totals. Condition i belongs to case i.
  TRulesList rules;
  auto rule = std::make_unique<TRule>();
  for (const OptimizeCase &c : cases)
    rule->AddCondition()->Substrings = QString::fromUtf8(c.Substrings);
  rules.Add(std::move(rule));

  const TOptimizeCount count = OptimizeKeywordsLists(rules);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(rules.Items(0)->Condition(int(i))->Substrings, QString::fromUtf8(cases[i].Expected))
        << cases[i].Name;
  // Blank lines count as keywords before the clean-up, so the second case brings 4, but an empty
  // list brings 0. The totals are 14 before and 9 after.
  EXPECT_EQ(count.Before, 4 + 4 + 3 + 3 + 0);
  EXPECT_EQ(count.After, 3 + 2 + 2 + 2 + 0);
}

TEST(RuleCommands, KeywordsGoToTheFirstSubjectConditionOrANewOne)
{
  TRule rule;
  rule.AddCondition()->CondType = CondFrom;
  AddKeywordsToRule(rule, Lines({"casino", "free spins"}));
  ASSERT_EQ(rule.ConditionCount(), 2);
  // This reference is used again after another condition has been added, so the test relies on
  // AddCondition leaving existing conditions where they are.
  TCondition &subject = *rule.Condition(1);
  EXPECT_EQ(subject.CondType, CondSubject);
  EXPECT_EQ(subject.Substrings, QStringLiteral("casino\r\nfree spins"));
  EXPECT_EQ(subject.NewCount, 2);
  EXPECT_EQ(subject.bContains, 1);
  EXPECT_EQ(subject.bAnyone, 1);

  // A second subject condition, which must stay empty because new keywords go to the first.
  rule.AddCondition()->CondType = CondSubject;
  AddKeywordsToRule(rule, Lines({"jackpot"}));
  EXPECT_EQ(subject.Substrings, QStringLiteral("casino\r\nfree spins\r\njackpot"));
  // NewCount covers the latest call only: 1 here, not 3 in total.
  EXPECT_EQ(subject.NewCount, 1);
  EXPECT_TRUE(rule.Condition(2)->Substrings.isEmpty());

  // A list that ends with a break gets no empty keyword between the old and the new words.
  subject.Substrings = QStringLiteral("a\r\n");
  AddKeywordsToRule(rule, Lines({"b"}));
  EXPECT_EQ(subject.Substrings, QStringLiteral("a\r\nb"));
}

} // namespace

namespace
{

TEST(RuleCommands, SizeField)
{
  // Only digits that fit a qint32 are accepted: 2147483647 is the largest, and one more gives no
  // value instead of wrapping round. Empty text gives no value either, which keeps it apart from
  // "0".
  const struct {
    const char *Text;
    std::optional<qint32> Size;
  } cases[] = {{"1500", 1500},
               {"0", 0},
               {"2147483647", 2147483647},
               {"", std::nullopt},
               {"2147483648", std::nullopt},
               {"-1", std::nullopt},
               {"12a", std::nullopt},
               {" 5", std::nullopt},
               {"99999999999", std::nullopt}};
  for (const auto &c : cases)
    EXPECT_EQ(ParseSizeField(QString::fromUtf8(c.Text)), c.Size) << c.Text;
  // The user's thousands separator, also where the C locale would leave it out.
  const QLocale saved;
  for (const auto &[locale, text] :
       {std::pair{QLocale(QLocale::English, QLocale::UnitedStates), "1,500 KB"},
        std::pair{QLocale::c(), "1,500 KB"},
        std::pair{QLocale(QLocale::German, QLocale::Germany), "1.500 KB"}}) {
    // The default locale is shared by the whole process, so it is put back after the loop. The
    // check below is not fatal, so a failure cannot skip that.
    QLocale::setDefault(locale);
    EXPECT_EQ(SizeValueText(1500), QString::fromUtf8(text)) << locale.name().toStdString();
  }
  QLocale::setDefault(saved);
}

TEST(RuleCommands, KeywordSearchStepsFromHitToHit)
{
  const QStringList lines = Lines({"Casino", "free spins", "my casino", "lottery"});
  const struct {
    int Caret;
    const char *Text;
    bool Down;
    int Line;
    int Column;
  } steps[] = {
      {0, "CASINO", true, 0, 0},  // letters A-Z in any case
      {0, "casino", true, 2, 3},  // the same text again from the hit's line moves on
      {2, "casino", true, -1, 0}, // nothing further down
      {3, "casino", false, 2, 3}, // upwards from the last line
      {2, "spin", false, 1, 5},   // another text starts at the caret's line
      {1, "xyz", true, -1, 0},
  };
  TKeywordSearch search;
  for (const auto &step : steps) {
    const auto hit = search.FindNext(lines, step.Caret, QString::fromUtf8(step.Text), step.Down);
    EXPECT_EQ(hit.Line, step.Line) << step.Text << " from " << step.Caret;
    // After a miss the column means nothing, so it is not compared.
    if (hit.Line >= 0) {
      EXPECT_EQ(hit.Column, step.Column) << step.Text;
    }
  }
}

} // namespace
