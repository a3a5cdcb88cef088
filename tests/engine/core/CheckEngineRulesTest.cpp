/*
 * Runs the engine's offer to create a missing Black List rule with scripted answers and a callback
 * in place of the properties dialog, comparing the rule files on disk after each outcome.
 */
#include "EngineFixture.h"

#include "rules/RuleFiles.h"
#include "rules/TRulesList.h"

#include <QDir>

namespace
{

class CheckEngineRulesTest : public ::testing::Test, public EngineFixture
{
protected:
  QStringList RuleFiles() const
  {
    // Sorted by name, so the result can be compared with a fixed list.
    return QDir(RulesFolder(dataFolder.path() + u'/')).entryList(QDir::Files, QDir::Name);
  }
};

TEST_F(CheckEngineRulesTest, ListRuleIsOfferedOnlyWhenMissingAndTheRulesAreSavedEitherWay)
{
  TRulesList &rules = engine->RulesList();
  rules.Clear();
  // A size condition does not involve the Black List, so this rule must not suppress the question.
  auto sizeRule = std::make_unique<TRule>();
  sizeRule->Name = QStringLiteral("Big");
  sizeRule->AddCondition()->CondType = CondSizeMore;
  rules.Add(std::move(sizeRule));

  // The steps share one rules list, so order matters: the kept rule comes last because once it
  // exists the question is no longer asked.
  const struct {
    bool Answer;
    bool Keep; // what the rule's properties dialog returns
    QStringList Files;
  } steps[] = {
      {false, true, {QStringLiteral("Big.xml")}},
      {true, false, {QStringLiteral("Big.xml")}},
      {true, true, {QStringLiteral("Big.xml"), QStringLiteral("Rule #2.xml")}},
  };
  for (const auto &step : steps) {
    prompt.Answer = step.Answer;
    prompt.Asked.clear();
    int shown = 0;
    EXPECT_TRUE(engine->EnsureListRule(TAddressList::BlackList, [&](TRule &rule) {
      ++shown;
      EXPECT_EQ(rule.Action, ActBadAndMark);
      return step.Keep;
    }));
    EXPECT_EQ(prompt.Asked, QStringList{QStringLiteral(
                                "Cannot find a rule checking the From field for people "
                                "contained in the Black List. Do you want to create it now?")});
    EXPECT_EQ(shown, step.Answer ? 1 : 0);
    EXPECT_EQ(RuleFiles(), step.Files);
  }
  // Now there is one: no question, whatever the rule's state.
  rules.Items(1)->Enabled = 0;
  // Drops the question left by the last step.
  prompt.Asked.clear();
  EXPECT_TRUE(engine->EnsureListRule(TAddressList::BlackList, {}));
  EXPECT_TRUE(prompt.Asked.isEmpty());
}

} // namespace
