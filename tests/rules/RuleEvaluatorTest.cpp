/*
 * Checks how rules judge messages: single conditions first, then whole rules, then runs over the
 * message list. The fixture joins address tables on disk, a message list and a rule list to one
 * evaluator; entry() adds messages and rule() adds rules in the order in which they are applied. A
 * matching rule sets the message's kind, may set or clear its mark, and wraps the note in its own
 * name, so the last matching rule decides and stands outermost in the note. Many expectations
 * therefore depend on the order of the rule() calls and on what an earlier run left in the note.
 */
#include "rules/BuiltInListRules.h"
#include "rules/TRuleEvaluator.h"
#include "rules/TRulesList.h"

#include "message/TMailItem.h"
#include "message/TMessageLists.h"
#include "platform/LogPage.h"
#include "store/TTables.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// From is the whole header line and Address the bare address taken from it. Nothing here derives
// one from the other, so a case has to give both consistently.
struct Message {
  const char *From = "";
  const char *Address = "";
  const char *ToList = "";
  const char *Subject = "";
  int Size = 0;
  const char *Text = "";
};

// The cases fill this by position: type, list, keywords, size in kilobytes, contains, any.
// {CondSubject, 0, "watch", 0, 1, 0} thus means that the subject contains all of the keywords.
struct Condition {
  qint32 CondType = CondFrom;
  quint8 UseList = UseWhiteList;
  const char *Substrings = "";
  qint64 Size = 0;
  quint8 bContains = 1;
  quint8 bAnyone = 1;
};

// Recognized by its address, not by its text, so a case has to name this constant; a literal with
// the same characters would be taken as an expected note.
constexpr char kUntouched[] = "(untouched)";

// Real tables in a temporary folder, the message lists and the rules, wired the way the
// program wires them; the session's marked UIDLs are a set here.
class RuleEvaluatorTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_tables.OpenTables());
    m_tables.AppendEntry(TAddressList::WhiteList, QStringLiteral("John Doe"),
                         QStringLiteral("john@example.com"));
    // A blank name matches a From line that is a bare address, but not one that carries a display
    // name.
    m_tables.AppendEntry(TAddressList::WhiteList, QStringLiteral("  "),
                         QStringLiteral("bare@example.com"));
    // This entry and the next share one address in different case under two names. A message from
    // "nicholas" matches only if the search goes on past the first entry with that address.
    m_tables.AppendEntry(TAddressList::WhiteList, QStringLiteral("Nick"),
                         QStringLiteral("Nick@Example.com"));
    m_tables.AppendEntry(TAddressList::WhiteList, QStringLiteral("Nicholas"),
                         QStringLiteral("nick@example.com"));
    // The three Black List entries cover a name without an address, an address without a name, and
    // mixed case. The mixed spelling shows that the note quotes the entry and not the message.
    m_tables.AppendEntry(TAddressList::BlackList, QStringLiteral("Spammer Inc"), QString());
    m_tables.AppendEntry(TAddressList::BlackList, QString(), QStringLiteral("spam@bad.com"));
    m_tables.AppendEntry(TAddressList::BlackList, QStringLiteral("Mixed"),
                         QStringLiteral("MiXeD@Bad.com"));
    // Follows the evaluator's mark changes only. A test that sets a mark through m_lists has to
    // update the set itself.
    m_evaluator.Hooks.MarkedUidlChanged = [this](TMailItem &entry, bool marked) {
      if (marked)
        m_sessionMarked.insert(entry.UIDL);
      else
        m_sessionMarked.remove(entry.UIDL);
    };
  }

  // Returns a reference that stays valid while further messages are added, because the vector
  // holds pointers and growing it does not move the items.
  TMailItem &entry(const Message &m)
  {
    m_entries.push_back(std::make_unique<TMailItem>());
    TMailItem &item = *m_entries.back();
    item.From = QString::fromUtf8(m.From);
    item.Address = QString::fromUtf8(m.Address);
    item.ToList = QString::fromUtf8(m.ToList);
    item.Subject = QString::fromUtf8(m.Subject);
    item.Size = m.Size;
    item.Text = m.Text;
    // The size is read after the push, so the first message gets uidl-1 and each later one a
    // number of its own.
    item.UIDL = QStringLiteral("uidl-%1").arg(m_entries.size());
    // Added only once all fields are filled; the list gets a plain pointer while m_entries keeps
    // the ownership.
    m_lists.AddMessage(&item, false);
    return item;
  }

  // The position of the call gives the rule its index, counted from 0, which ApplyRules can take.
  // The returned pointer belongs to m_rules and lets a test change the rule afterwards. By default
  // one matching condition is enough.
  TRule *rule(const char *name, quint8 action, const std::vector<Condition> &conditions,
              quint8 andOperation = 0)
  {
    auto made = std::make_unique<TRule>();
    made->Name = QString::fromUtf8(name);
    made->Action = action;
    made->Enabled = 1;
    made->AndOperation = andOperation;
    for (const Condition &c : conditions)
      fill(*made->AddCondition(), c);
    return m_rules.Add(std::move(made));
  }

  // Overwrites all six fields, so no default of TCondition reaches a test. Shared by rule() and by
  // the tests that check a condition without a rule.
  static void fill(TCondition &condition, const Condition &c)
  {
    condition.CondType = c.CondType;
    condition.UseList = c.UseList;
    condition.Substrings = QString::fromUtf8(c.Substrings);
    condition.Size = c.Size;
    condition.bContains = c.bContains;
    condition.bAnyone = c.bAnyone;
  }

  // The order of these members matters: the folder must exist before the tables are built on its
  // path, and the evaluator is built from the three objects above it. Destruction runs in reverse,
  // so the tables go before the folder is deleted.
  QTemporaryDir m_dir;
  TTables m_tables{m_dir.path() + u'/'};
  TMessageLists m_lists;
  TRulesList m_rules;
  TRuleEvaluator m_evaluator{m_rules, m_tables, m_lists};
  QSet<QString> m_sessionMarked;
  std::vector<std::unique_ptr<TMailItem>> m_entries;
};

struct ConditionCase {
  const char *Label;
  Condition Cond;
  Message Msg;
  // Independent of the note: a "does not contain" condition that finds its keyword fails and still
  // leaves that keyword in the note.
  bool Holds;
  const char *Note; // kUntouched when the condition leaves the note alone
};

// "cheap" starts at position 0 and "watch" at 12, so "cheap" is noted even when it comes second in
// the list. Keywords starting at the same position are decided by list order.
const char kSpamSubject[] = "Cheap Rolex Watches for you";

// Keyword notes appear in lower case, so ÉTÉ is noted as été. A White List match on the From line
// notes the address as the message spells it, while the Black List and To cases note the list's
// spelling. Size limits are strict and multiplied by 1024: 2 gives 2048, so 2049 is more and 2048
// is not. A limit of 2^62 kilobytes would overflow and is held at the largest 64-bit value. With
// no keywords, "all" holds and "any" does not.
const ConditionCase kConditionCases[] = {
    // White List: the address and, when the From line has one, the same display name.
    {"white: name and address",
     {CondFrom, UseWhiteList},
     {"John Doe <john@example.com>", "john@example.com"},
     true,
     "john@example.com"},
    {"white: case and outer blanks",
     {CondFrom, UseWhiteList},
     {"  jOHN doe   <JOHN@Example.COM>", "JOHN@Example.COM"},
     true,
     "JOHN@Example.COM"},
    {"white: inner blanks differ",
     {CondFrom, UseWhiteList},
     {"John  Doe <john@example.com>", "john@example.com"},
     false,
     kUntouched},
    {"white: other name",
     {CondFrom, UseWhiteList},
     {"Johnny <john@example.com>", "john@example.com"},
     false,
     kUntouched},
    {"white: one of two names",
     {CondFrom, UseWhiteList},
     {"nicholas <nick@example.com>", "nick@example.com"},
     true,
     "nick@example.com"},
    {"white: bare address, blank name",
     {CondFrom, UseWhiteList},
     {"bare@example.com", "bare@example.com"},
     true,
     "bare@example.com"},
    {"white: name against blank name",
     {CondFrom, UseWhiteList},
     {"Bart <bare@example.com>", "bare@example.com"},
     false,
     kUntouched},
    {"white: unknown address",
     {CondFrom, UseWhiteList},
     {"John Doe <john@elsewhere.com>", "john@elsewhere.com"},
     false,
     kUntouched},
    {"white: no address", {CondFrom, UseWhiteList}, {"Spammer Inc", ""}, false, kUntouched},
    // Black List: the address, else the display name.
    {"black: address",
     {CondFrom, UseBlackList},
     {"Anyone <SPAM@bad.com>", "SPAM@bad.com"},
     true,
     "spam@bad.com"},
    {"black: address, case",
     {CondFrom, UseBlackList},
     {"mixed@bad.com", "mixed@bad.com"},
     true,
     "MiXeD@Bad.com"},
    {"black: name only entry",
     {CondFrom, UseBlackList},
     {"spammer INC <new@else.com>", "new@else.com"},
     true,
     "Spammer Inc"},
    {"black: other name",
     {CondFrom, UseBlackList},
     {"Other <new@else.com>", "new@else.com"},
     false,
     kUntouched},
    {"black: no name, unknown",
     {CondFrom, UseBlackList},
     {"new@else.com", "new@else.com"},
     false,
     kUntouched},
    {"black: no address, name", {CondFrom, UseBlackList}, {"Spammer Inc", ""}, true, "Spammer Inc"},
    // To: any recipient in the list, by address only.
    {"to: one of three",
     {CondTo, UseWhiteList},
     {"", "", "a@x.com, JOHN@example.com, b@y.com"},
     true,
     "john@example.com"},
    {"to: none of them", {CondTo, UseWhiteList}, {"", "", "a@x.com, , b@y.com"}, false, kUntouched},
    {"to: black list",
     {CondTo, UseBlackList},
     {"", "", "a@x.com, spam@bad.com"},
     true,
     "spam@bad.com"},
    {"to: name plays no part", {CondTo, UseBlackList}, {"", "", "Spammer Inc"}, false, kUntouched},
    // Subject: the keyword that starts earliest, or all of them; inversion after the note.
    {"subject: earliest keyword",
     {CondSubject, 0, "watch\r\ncheap"},
     {"", "", "", kSpamSubject},
     true,
     "cheap"},
    {"subject: earlier in list wins",
     {CondSubject, 0, "chea\r\ncheap\r\nc"},
     {"", "", "", kSpamSubject},
     true,
     "chea"},
    {"subject: one-letter keyword",
     {CondSubject, 0, "cheap\r\nc"},
     {"", "", "", kSpamSubject},
     true,
     "cheap"},
    {"subject: all present",
     {CondSubject, 0, "watch\r\ncheap", 0, 1, 0},
     {"", "", "", kSpamSubject},
     true,
     kUntouched},
    {"subject: one missing",
     {CondSubject, 0, "watch\r\nfree", 0, 1, 0},
     {"", "", "", kSpamSubject},
     false,
     kUntouched},
    {"subject: does not contain",
     {CondSubject, 0, "watch\r\ncheap", 0, 0, 1},
     {"", "", "", kSpamSubject},
     false,
     "cheap"},
    {"subject: does not contain all",
     {CondSubject, 0, "watch\r\nfree", 0, 0, 0},
     {"", "", "", kSpamSubject},
     true,
     kUntouched},
    {"subject: empty line never found",
     {CondSubject, 0, "watch\r\n\r\ncheap", 0, 1, 0},
     {"", "", "", kSpamSubject},
     false,
     kUntouched},
    {"subject: no keywords, all",
     {CondSubject, 0, "", 0, 1, 0},
     {"", "", "", kSpamSubject},
     true,
     kUntouched},
    {"subject: no keywords, any",
     {CondSubject, 0, "", 0, 1, 1},
     {"", "", "", kSpamSubject},
     false,
     kUntouched},
    {"subject: letters outside ASCII",
     {CondSubject, 0, "ÉTÉ"},
     {"", "", "", "Soldes d'été"},
     true,
     "été"},
    // Sizes: Size is in kilobytes; the note shows the two byte counts.
    {"size: more", {CondSizeMore, 0, "", 2}, {"", "", "", "", 2049}, true, "2049 > 2048"},
    {"size: not more", {CondSizeMore, 0, "", 2}, {"", "", "", "", 2048}, false, kUntouched},
    {"size: less", {CondSizeLess, 0, "", 2}, {"", "", "", "", 2047}, true, "2047 < 2048"},
    {"size: negative limit", {CondSizeLess, 0, "", -1}, {"", "", "", "", 0}, false, kUntouched},
    {"size: huge limit",
     {CondSizeLess, 0, "", qint64(1) << 62},
     {"", "", "", "", 5},
     true,
     "5 < 9223372036854775807"},
};

} // namespace

TEST_F(RuleEvaluatorTest, ConditionsFromTheTable)
{
  for (const ConditionCase &c : kConditionCases) {
    SCOPED_TRACE(c.Label);
    TMailItem &item = entry(c.Msg);
    // An empty start is what lets the last check read an empty note as untouched.
    item.Note.clear();
    TCondition condition;
    fill(condition, c.Cond);
    EXPECT_EQ(m_evaluator.ConditionMatches(condition, item, false), c.Holds);
    EXPECT_EQ(item.Note, c.Note == kUntouched ? QString() : QString::fromUtf8(c.Note));
  }
}

// The name and address are on the White List in each case, so only the Authentication-Results
// header decides. A failed dmarc outweighs passing spf and dkim, while a failed spf is made up for
// by a passing dkim. Folded lines and upper case are understood; text in parentheses, in quotes or
// after the blank line that ends the headers does not count. A message without the header still
// matches.
TEST_F(RuleEvaluatorTest, WhiteListDistrustsFromLinesTheServerRejected)
{
  const struct {
    const char *Text;
    bool Trusted;
  } cases[] = {
      {"Authentication-Results: mx.example.org; spf=pass; dkim=pass; dmarc=fail (p=reject)\r\n",
       false},
      {"Authentication-Results: mx; spf=softfail smtp.mailfrom=x; dkim=none\r\n", false},
      {"Authentication-Results: mx;\r\n  SPF=Fail smtp.mailfrom=x\r\n", false},
      {"Authentication-Results: mx; spf=fail; dkim=pass header.d=example.com\r\n", true},
      {"Authentication-Results: mx; spf=pass; dmarc=pass\r\n", true},
      // Only the topmost header counts: lower ones can be written by anyone.
      {"Authentication-Results: mx; spf=pass\r\nAuthentication-Results: evil; dmarc=fail\r\n",
       true},
      {"Subject: x\r\n\r\nAuthentication-Results: mx; dmarc=fail\r\n", true},
      {"Authentication-Results: mx (dmarc=fail; x); spf=pass reason=\"dmarc=fail;\"\r\n", true},
      {"Subject: no verdicts\r\n", true},
  };
  TCondition condition;
  fill(condition, {CondFrom, UseWhiteList});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    TMailItem &item =
        entry({"John Doe <john@example.com>", "john@example.com", "", "Hello", 10, c.Text});
    // The log is one object shared by all cases, so it is emptied to make the count below belong
    // to this message.
    LogPage::instance().clear();
    EXPECT_EQ(m_evaluator.ConditionMatches(condition, item, false), c.Trusted);
    if (!c.Trusted) {
      // Has to stop the test if it fails, because first() needs a line to return.
      ASSERT_EQ(LogPage::instance().lines().size(), 1);
      EXPECT_TRUE(LogPage::instance().lines().first().contains(item.UIDL));
    }
  }
}

// An "and" over no conditions would hold by plain logic, so both ways of combining are checked:
// either rule must leave the message undecided and its note, decision and mark unset.
TEST_F(RuleEvaluatorTest, RulesWithoutConditionsNeverMatch)
{
  rule("and", ActBad, {}, 1);
  rule("or", ActBad, {}, 0);
  TMailItem &item = entry({"x <y@z.com>", "y@z.com"});
  m_evaluator.EvaluateNewMessage(item);
  EXPECT_EQ(item.Kind, kindUndecided);
  EXPECT_EQ(item.Note, QString());
  EXPECT_EQ(item.Decision, decNone);
  EXPECT_EQ(item.Mark, markNone);
}

// With 100 bytes against a limit of 1024 the size condition fails, which settles "and" at once;
// "cheap" settles "or". RuleMatches leaves only the condition's own text in the note, without the
// name of the rule.
TEST_F(RuleEvaluatorTest, AndOrStopAtTheDecidingCondition)
{
  const Condition bigger{CondSizeMore, 0, "", 1};
  const Condition cheap{CondSubject, 0, "cheap"};
  TMailItem &item = entry({"", "", "", kSpamSubject, 100});
  EXPECT_FALSE(m_evaluator.RuleMatches(*rule("and", ActBad, {bigger, cheap}, 1), item, false));
  // "and" stopped at the size: the subject never wrote its keyword.
  EXPECT_EQ(item.Note, QString());
  EXPECT_TRUE(m_evaluator.RuleMatches(*rule("or", ActBad, {cheap, bigger}, 0), item, false));
  EXPECT_EQ(item.Note, QStringLiteral("cheap"));
}

TEST_F(RuleEvaluatorTest, SenderOnBothListsEndsBadWithBothRulesInTheNote)
{
  ASSERT_TRUE(AddBuiltInListRules(m_rules));
  // A second call reports false, so the list rules are not added twice.
  EXPECT_FALSE(AddBuiltInListRules(m_rules));
  m_tables.AppendEntry(TAddressList::BlackList, QStringLiteral("John Doe"),
                       QStringLiteral("john@example.com"));
  // The White List rule runs first and makes the message good. The Black List rule then makes it
  // bad and wraps the note it finds instead of writing the address again.
  TMailItem &item = entry({"John Doe <john@example.com>", "john@example.com"});
  m_evaluator.EvaluateNewMessage(item);
  EXPECT_EQ(item.Kind, kindBad);
  EXPECT_EQ(item.ColumnText(TMailItem::colKind), QStringLiteral("Bad"));
  EXPECT_EQ(item.Note,
            QStringLiteral("The Black List rule (The White List rule (john@example.com))"));
  EXPECT_EQ(item.ColumnText(TMailItem::colNote), item.Note);
  EXPECT_EQ(item.Decision, decRule);
}

// The lists are read from memory during a check; rows that the address book worker or
// another program commits must still count from the next message on.
TEST_F(RuleEvaluatorTest, ListChangesOfAnotherConnectionCountFromTheNextMessage)
{
  ASSERT_TRUE(AddBuiltInListRules(m_rules));
  const Message message{"New Friend <new@friend.org>", "new@friend.org"};
  // This first check comes before the other connection writes anything, so the later ones can pass
  // only if the evaluator notices the changes.
  m_evaluator.EvaluateNewMessage(entry(message));

  // A second object on the same folder plays the other program; m_tables itself is not touched
  // again in this test.
  TTables other(m_dir.path() + u'/');
  ASSERT_TRUE(other.AttachTables());
  ASSERT_TRUE(other.AppendEntryIfNoEmail(TAddressList::WhiteList, QStringLiteral("new friend"),
                                         QStringLiteral("NEW@friend.org")));
  TMailItem &second = entry(message);
  m_evaluator.EvaluateNewMessage(second);
  EXPECT_EQ(second.Kind, kindGood);

  const qint64 blocked =
      other.AppendEntry(TAddressList::BlackList, QString(), QStringLiteral("new@friend.org"));
  // Rule index -1 applies the enabled rules to the messages already in the list, so this run must
  // pick up the new row as well.
  m_evaluator.ApplyRules(-1, false);
  EXPECT_EQ(second.Kind, kindBad);

  ASSERT_TRUE(other.DeleteEntry(TAddressList::BlackList, blocked));
  TListEntry renamed =
      *other.FindByEmail(TAddressList::WhiteList, QStringLiteral("new@friend.org"));
  renamed.Name = QStringLiteral("Someone Else");
  ASSERT_TRUE(other.UpdateEntry(TAddressList::WhiteList, renamed));
  // Undecided needs both changes to be seen: with the blocked row still there the message would be
  // bad, and with the old name it would be good.
  TMailItem &third = entry(message);
  m_evaluator.EvaluateNewMessage(third);
  EXPECT_EQ(third.Kind, kindUndecided);
}

// "No casino" finds its word, notes it and then fails. "Big" matches next, but its size condition
// leaves a filled note alone, so the result is "Big (casino)" and not "Big (5000 > 1024)".
TEST_F(RuleEvaluatorTest, FailedDoesNotContainLeavesItsKeywordForTheNextRule)
{
  rule("No casino", ActGood, {{CondSubject, 0, "casino", 0, 0, 1}});
  rule("Big", ActBad, {{CondSizeMore, 0, "", 1}});
  TMailItem &item = entry({"", "", "", "Casino night", 5000});
  m_evaluator.EvaluateNewMessage(item);
  EXPECT_EQ(item.Kind, kindBad);
  EXPECT_EQ(item.Note, QStringLiteral("Big (casino)"));
}

// Both rules match the first message: the first one marks it and the second, as the last match,
// takes the mark away. Where the user has decided, the rules still change the kind but leave mark
// and decision alone, whether the message was marked or not.
TEST_F(RuleEvaluatorTest, MarksFollowTheLastRuleButNeverTheUsersDecision)
{
  rule("Mark big", ActBadAndMark, {{CondSizeMore, 0, "", 1}});
  rule("Good cheap", ActGood, {{CondSubject, 0, "cheap"}});
  TMailItem &both = entry({"", "", "", kSpamSubject, 5000});
  TMailItem &bigOnly = entry({"", "", "", "Hello", 5000});
  TMailItem &userMarked = entry({"", "", "", kSpamSubject, 5000});
  TMailItem &userUnmarked = entry({"", "", "", "Hello", 5000});
  // Set through the list and not by the evaluator, so the hook does not run and the UIDL is
  // inserted by hand.
  m_lists.SetMark(&userMarked, markDelete);
  m_sessionMarked.insert(userMarked.UIDL);
  userMarked.Decision = decUser;
  userUnmarked.Decision = decUser;

  for (TMailItem *item : {&both, &bigOnly, &userMarked, &userUnmarked})
    m_evaluator.EvaluateNewMessage(*item);

  EXPECT_EQ(both.Mark, markNone);
  EXPECT_EQ(both.Kind, kindGood);
  EXPECT_EQ(bigOnly.Mark, markDelete);
  EXPECT_EQ(userMarked.Mark, markDelete);
  EXPECT_EQ(userMarked.Kind, kindGood);
  EXPECT_EQ(userMarked.Decision, decUser);
  EXPECT_EQ(userUnmarked.Mark, markNone);
  EXPECT_EQ(userUnmarked.Kind, kindBad);
  // The two are bigOnly and userMarked; the list's counter and the session's set have to agree on
  // them.
  EXPECT_EQ(m_lists.MarkedCount, 2);
  EXPECT_EQ(m_sessionMarked, (QSet<QString>{bigOnly.UIDL, userMarked.UIDL}));
}

TEST_F(RuleEvaluatorTest, ApplyRulesWrapsNotesAgainAndCanSkipMarkedMessages)
{
  rule("Mark big", ActBadAndMark, {{CondSizeMore, 0, "", 1}});
  // Its limit of 0 holds for both messages, so any effect of this rule before it is run by index
  // would show at once.
  TRule *disabled = rule("Off", ActGood, {{CondSizeMore, 0, "", 0}});
  disabled->Enabled = 0;
  TMailItem &big = entry({"", "", "", "", 5000});
  TMailItem &small = entry({"", "", "", "", 10});
  m_lists.AddViewedLine(nullptr, QStringLiteral("Box"), 3);
  for (TMailItem *item : {&big, &small})
    m_evaluator.EvaluateNewMessage(*item);
  int redraws = 0;
  // The whole list is redrawn once per run (single entries report their own changes).
  QObject::connect(&m_lists, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex &from, const QModelIndex &to) {
                     // A signal for a single entry spans one row and does not count; only a range
                     // as long as the list does.
                     if (to.row() - from.row() + 1 == m_lists.rowCount())
                       ++redraws;
                   });

  // The second argument skips marked messages. The big one was marked by its first check, so its
  // note is not wrapped again.
  m_evaluator.ApplyRules(-1, true);
  EXPECT_EQ(big.Note, QStringLiteral("Mark big (5000 > 1024)"));

  m_evaluator.ApplyRules(-1, false);
  // A repeated run does not reset the note: the size text is already there, and the rule adds its
  // name around it once more.
  EXPECT_EQ(big.Note, QStringLiteral("Mark big (Mark big (5000 > 1024))"));
  EXPECT_EQ(big.Mark, markDelete);
  EXPECT_EQ(m_lists.MarkedCount, 1);
  EXPECT_EQ(small.Note, QString());
  // One redraw for each of the two ApplyRules runs so far; the check has to come before the third.
  EXPECT_EQ(redraws, 2);

  // One rule by index runs even when disabled.
  m_evaluator.ApplyRules(1, false);
  EXPECT_EQ(small.Kind, kindGood);
  EXPECT_EQ(small.Note, QStringLiteral("Off (10 > 0)"));
  // The rule run by index calls the message good without marking, which removes the earlier mark
  // from the message, the counter and the session's set.
  EXPECT_EQ(big.Mark, markNone);
  EXPECT_EQ(m_lists.MarkedCount, 0);
  EXPECT_TRUE(m_sessionMarked.isEmpty());
}

TEST_F(RuleEvaluatorTest, ApplyRulesByIndexUsesOnlyTheNewKeywords)
{
  TRule *words = rule("Words", ActBad, {{CondSubject, 0, "hello\r\nwin"}});
  // Counts from the end of the keyword list: with 1, only "win" is new, so "hello there" is not
  // matched although "hello" is in the rule.
  words->Condition(0)->NewCount = 1;
  TMailItem &old = entry({"", "", "", "hello there"});
  TMailItem &fresh = entry({"", "", "", "you win"});
  m_evaluator.ApplyRules(0, false);
  // This message has not been through EvaluateNewMessage, so its kind keeps the initial 0 when the
  // rule does not match.
  EXPECT_EQ(old.Kind, 0);
  EXPECT_EQ(fresh.Kind, kindBad);
  EXPECT_EQ(fresh.Note, QStringLiteral("Words (win)"));
}
