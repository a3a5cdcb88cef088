/*
 * Drives the rule dialogs through their own widgets and checks what reaches the engine's rules and
 * the rule files. A call that runs a dialog returns only when that dialog closes, so a test first
 * arms WhenModal with the clicks to make and then opens the dialog. Each nested dialog is armed
 * the same way, from inside the action of the one that leads to it. The RuleDialogsTest cases use
 * the fixture's engine, and some rebuild it to read the files back. The ValueDialogs cases need no
 * engine: they build a dialog on a TDispCondition, operate it and read the result with ApplyTo.
 */
#include "../../engine/core/EngineFixture.h"

#include "rules/RuleFiles.h"
#include "rules/TRulesList.h"
#include "ui/rules/TdlgAddAddresses.h"
#include "ui/rules/TdlgAddSelected.h"
#include "ui/rules/TdlgAddSubject.h"
#include "ui/rules/TdlgAddresses.h"
#include "ui/rules/TdlgAndOr.h"
#include "ui/rules/TdlgFindKeyword.h"
#include "ui/rules/TdlgRule.h"
#include "ui/rules/TdlgRules.h"
#include "ui/rules/TdlgSize.h"
#include "ui/rules/TdlgSubstrOptions.h"
#include "ui/rules/TdlgSubstrings.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include <functional>

namespace
{

// Looks through the whole widget tree below parent, so both the object name and the widget class
// must match those the dialog uses. A miss is reported under the name that was asked for.
template <typename T> T *Child(QWidget *parent, const char *name)
{
  T *child = parent->findChild<T *>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Runs action on the next modal dialog of type T once it is the active modal widget, so that
// a test can drive nested dialogs that each run their own event loop.
template <typename T> void WhenModal(std::function<void(T *)> action)
{
  // The timer has no parent and ends itself once its dialog appears. If that dialog never becomes
  // the active modal widget, action never runs, which is why a test may need its own flag to prove
  // that it did.
  auto *timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
      // Stopping comes before action because action may open another dialog, whose event loop
      // would otherwise let this timer fire again and run action twice. deleteLater rather than
      // delete keeps the running lambda and its captures alive until action has returned.
      timer->stop();
      timer->deleteLater();
      action(dialog);
    }
  });
  timer->start();
}

// With VANTREL_SCREENSHOTS naming a folder (scripts/shots/rules.sh), the widget is saved
// there as it is shown.
void SaveShot(QWidget *widget, const char *name)
{
  const QString folder = qEnvironmentVariable("VANTREL_SCREENSHOTS");
  if (folder.isEmpty())
    return;
  widget->show();
  widget->grab().save(folder + QStringLiteral("/rules-%1.png").arg(QLatin1String(name)));
}

// Clicks the link of the description box whose text starts with text, as a user would.
void ClickLink(QTextBrowser *box, const QString &text)
{
  QTextDocument *document = box->document();
  const QTextCursor found = document->find(text);
  ASSERT_FALSE(found.isNull()) << text.toStdString();
  QTextCursor at(document);
  // One character past the start puts the cursor inside the found text, not on its edge, where the
  // point could fall outside the link. cursorRect gives viewport coordinates, the ones that
  // anchorAt and the click on the viewport expect.
  at.setPosition(found.selectionStart() + 1);
  const QPoint point = box->cursorRect(at).center();
  ASSERT_FALSE(box->anchorAt(point).isEmpty()) << text.toStdString();
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, point);
}

QString RulesFolderOf(const EngineFixture &fixture)
{
  return RulesFolder(fixture.dataFolder.path() + u'/');
}

// AddRule fills the engine's list in memory and does not call SaveRules, so a test that needs the
// files must save or go through TdlgRules. RuleNames likewise reads memory and says something
// about the disk only after NewEngine.
class RuleDialogsTest : public ::testing::Test, public EngineFixture
{
protected:
  void AddRule(const QString &name, quint8 action, qint32 condType)
  {
    auto rule = std::make_unique<TRule>();
    rule->Name = name;
    rule->Action = action;
    rule->Enabled = 1;
    TCondition *condition = rule->AddCondition();
    condition->CondType = condType;
    condition->bContains = 1;
    condition->bAnyone = 1;
    engine->RulesList().Add(std::move(rule));
  }
  QStringList RuleNames() const
  {
    QStringList names;
    for (const auto &rule : engine->RulesList())
      names << rule->Name;
    return names;
  }
};

TEST_F(RuleDialogsTest, NewRuleWithAValueClickIsSavedAndShownAgain)
{
  bool valueDialogSeen = false;
  WhenModal<TdlgRules>([&](TdlgRules *rules) {
    // Armed before btnNew is clicked at the end of the enclosing action, since the click opens the
    // dialog that this action has to operate.
    WhenModal<TdlgRule>([&](TdlgRule *rule) {
      auto *conditions = Child<QListWidget>(rule, "clbConditions");
      auto *ok = Child<QPushButton>(rule, "btnOK");
      EXPECT_FALSE(ok->isEnabled());
      EXPECT_EQ(Child<QLineEdit>(rule, "edtName")->text(), QStringLiteral("Rule #1"));
      // Row 0 is the From condition, as the CondType check after the reload confirms. OK stays
      // disabled until a condition is checked.
      conditions->item(0)->setCheckState(Qt::Checked);
      EXPECT_TRUE(ok->isEnabled());
      WhenModal<TdlgAddresses>([&](TdlgAddresses *addresses) {
        valueDialogSeen = true;
        Child<QComboBox>(addresses, "cblList")->setCurrentIndex(1);
        Child<QDialogButtonBox>(addresses, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        // Back in the rule's properties once its description shows the choice.
        WhenModal<TdlgRule>([&](TdlgRule *same) {
          // The description may change only after the address dialog has closed, so the test waits
          // for the text instead of reading it at once.
          EXPECT_TRUE(QTest::qWaitFor([&] {
            return Child<QTextBrowser>(same, "reRule")
                ->toPlainText()
                .contains(QStringLiteral("Black List"));
          }));
          Child<QLineEdit>(same, "edtName")->setText(QStringLiteral("Blocked senders"));
          Child<QPushButton>(same, "btnOK")->click();
          // Can be armed after the click on OK because the rule list becomes the active modal
          // widget only once the properties dialog has gone.
          WhenModal<TdlgRules>([](TdlgRules *list) {
            EXPECT_EQ(Child<QListWidget>(list, "clbRules")->count(), 1);
            Child<QPushButton>(list, "btnOK")->click();
          });
        });
      });
      ClickLink(Child<QTextBrowser>(rule, "reRule"), QStringLiteral("contains people"));
    });
    Child<QPushButton>(rules, "btnNew")->click();
  });
  TdlgRules::Open(*engine, {}, nullptr);
  EXPECT_TRUE(valueDialogSeen);
  // The file carries the name typed last, not the proposed "Rule #1", and no second file is left
  // behind.
  EXPECT_EQ(QDir(RulesFolderOf(*this)).entryList(QDir::Files),
            QStringList{QStringLiteral("Blocked senders.xml")});

  // A fresh engine makes the following checks read what was saved, not the objects the dialogs
  // worked on.
  NewEngine();
  ASSERT_EQ(RuleNames(), QStringList{QStringLiteral("Blocked senders")});
  const TCondition &condition = *engine->RulesList().Items(0)->Condition(0);
  EXPECT_EQ(condition.CondType, CondFrom);
  EXPECT_EQ(condition.UseList, UseBlackList);
  QString shown;
  WhenModal<TdlgRules>([&](TdlgRules *rules) {
    shown = Child<QTextBrowser>(rules, "reRule")->toPlainText();
    EXPECT_EQ(Child<QListWidget>(rules, "clbRules")->item(0)->text(),
              QStringLiteral("Blocked senders"));
    rules->reject();
  });
  TdlgRules::Open(*engine, {}, nullptr);
  EXPECT_TRUE(
      shown.startsWith(QStringLiteral("Where the From line contains : people from the Black List")))
      << shown.toStdString();
}

TEST_F(RuleDialogsTest, MovingARuleChangesTheOrderOnDisk)
{
  for (const char *name : {"First", "Second", "Third"})
    AddRule(QString::fromLatin1(name), ActGood, CondSubject);
  // The moves build on each other. The first takes First from row 0 to row 1, giving Second,
  // First, Third. The second starts from that order and takes Third from row 2 to row 1, giving
  // Second, Third, First.
  const struct {
    int Row;
    const char *Button;
    QStringList Order;
  } moves[] = {{0, "btnDown", {"Second", "First", "Third"}},
               {2, "btnUp", {"Second", "Third", "First"}}};
  for (const auto &move : moves) {
    WhenModal<TdlgRules>([&](TdlgRules *rules) {
      auto *list = Child<QListWidget>(rules, "clbRules");
      list->setCurrentRow(move.Row);
      // With three rules the rows run from 0 to 2, so Up is disabled on row 0 and Down on row 2.
      EXPECT_EQ(Child<QPushButton>(rules, "btnUp")->isEnabled(), move.Row > 0);
      EXPECT_EQ(Child<QPushButton>(rules, "btnDown")->isEnabled(), move.Row < 2);
      Child<QPushButton>(rules, move.Button)->click();
      rules->reject(); // Escape closes and saves as Close does
    });
    TdlgRules::Open(*engine, {}, nullptr);
    NewEngine(); // reads the files back, sorted by their Order
    EXPECT_EQ(RuleNames(), move.Order);
  }
}

TEST_F(RuleDialogsTest, RefusedInputChangesNothing)
{
  AddRule(QStringLiteral("Taken"), ActGood, CondSubject);
  AddRule(QStringLiteral("Mine"), ActBad, CondSizeMore);
  // Saved first so that the rule has a file, whose survival is checked at the end.
  ASSERT_TRUE(engine->SaveRules());
  TRule &rule = *engine->RulesList().Items(1);
  // An Action of -1 leaves the combo box without a selection. With both the name and the action
  // missing, one message covers both. The last case differs from the existing rule only in case:
  // "taken" is refused, and the warning quotes the name as the other rule spells it.
  const struct {
    const char *Name;
    int Action;
    const char *Warning;
  } refusals[] = {
      {"", 0, "Please enter the rule name."},
      {"", -1, "Please select action for this rule. Also, the rule name cannot be empty."},
      {"x", -1, "Please select action for this rule."},
      {"taken", 0, "There is a rule named \"Taken\" already. Please enter another name."},
  };
  for (const auto &refusal : refusals) {
    QString warning;
    WhenModal<TdlgRule>([&](TdlgRule *dialog) {
      Child<QLineEdit>(dialog, "edtName")->setText(QString::fromUtf8(refusal.Name));
      Child<QComboBox>(dialog, "cbAction")->setCurrentIndex(refusal.Action);
      // Must be armed before OK is clicked, as the warning is modal. The properties dialog stays
      // open after a refusal, so once the box is accepted another action has to reject it, or
      // EditRule would not return.
      WhenModal<QMessageBox>([&](QMessageBox *box) {
        warning = box->text();
        box->accept();
        WhenModal<TdlgRule>([](TdlgRule *still) { still->reject(); });
      });
      Child<QPushButton>(dialog, "btnOK")->click();
    });
    EXPECT_FALSE(TdlgRule::EditRule(nullptr, rule, {}, &engine->RulesList()));
    EXPECT_EQ(warning, QString::fromUtf8(refusal.Warning));
  }
  EXPECT_EQ(rule.Name, QStringLiteral("Mine"));
  EXPECT_EQ(rule.Action, ActBad);
  EXPECT_TRUE(QFile::exists(rule.FileName));
}

// The rule starts with the Subject conditions "one" and "two", which share the single check box in
// row 2. Unchecking it drops "one"; checking and unchecking row 3 leaves nothing behind; checking
// row 4 appends a CondSizeLess condition. The result is "two" followed by the size condition.
TEST_F(RuleDialogsTest, UncheckingATypeRemovesOnlyItsFirstCondition)
{
  AddRule(QStringLiteral("Two subjects"), ActGood, CondSubject);
  TRule &rule = *engine->RulesList().Items(0);
  rule.Condition(0)->Substrings = QStringLiteral("one");
  TCondition *second = rule.AddCondition();
  second->CondType = CondSubject;
  second->Substrings = QStringLiteral("two");
  WhenModal<TdlgRule>([](TdlgRule *dialog) {
    auto *conditions = Child<QListWidget>(dialog, "clbConditions");
    EXPECT_EQ(conditions->item(2)->checkState(), Qt::Checked);
    conditions->item(2)->setCheckState(Qt::Unchecked);
    // OK follows the check boxes: with none checked it is disabled, although "two" is still in the
    // rule.
    EXPECT_FALSE(Child<QPushButton>(dialog, "btnOK")->isEnabled());
    conditions->item(3)->setCheckState(Qt::Checked);
    conditions->item(3)->setCheckState(Qt::Unchecked);
    conditions->item(4)->setCheckState(Qt::Checked);
    Child<QPushButton>(dialog, "btnOK")->click();
  });
  ASSERT_TRUE(TdlgRule::EditRule(nullptr, rule, {}));
  ASSERT_EQ(rule.ConditionCount(), 2);
  EXPECT_EQ(rule.Condition(0)->Substrings, QStringLiteral("two"));
  EXPECT_EQ(rule.Condition(1)->CondType, CondSizeLess);
}

TEST(ValueDialogs, SizeWarnsAtOnceAndFormatsTheNumber)
{
  // A default-constructed QLocale holds the current default, which is put back at the end because
  // the setting is shared by the whole process. The US locale fixes the comma in "1,500 KB".
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  TDispCondition condition = TDispCondition::OfType(CondSizeLess);
  condition.Size = 100;
  TdlgSize dialog(condition, nullptr);
  // The dialog has not been shown, so isVisible would be false for any label. isVisibleTo tells
  // whether the label would appear along with the dialog.
  EXPECT_FALSE(Child<QLabel>(&dialog, "lbMore")->isVisibleTo(&dialog));
  auto *edit = Child<QLineEdit>(&dialog, "edtSize");
  QPushButton *ok = Child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok);
  edit->clear();
  EXPECT_FALSE(ok->isEnabled());
  // Clearing the field raises the warning without blocking, so it can be fetched here as a child
  // of the dialog with no need for WhenModal.
  auto *warning = dialog.findChild<QMessageBox *>(QStringLiteral("SizeWarning"));
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->text(), QStringLiteral("Please enter a numeric value"));
  warning->accept();
  QTest::keyClicks(edit, QStringLiteral("1500"));
  EXPECT_TRUE(ok->isEnabled());
  SaveShot(&dialog, "7-size");
  dialog.ApplyTo(condition);
  EXPECT_EQ(condition.Size, 1500);
  EXPECT_EQ(condition.Value, QStringLiteral("1,500 KB"));
  QLocale::setDefault(saved);
}

TEST(ValueDialogs, KeywordsLoseBlankLinesAndFindStepsThroughHits)
{
  TDispCondition condition = TDispCondition::OfType(CondSubject);
  // Holds an empty line and one of two spaces between the keywords; both must be gone after accept
  // and ApplyTo, leaving "a\r\nb".
  condition.Value = QStringLiteral("a\r\n\r\n  \r\nb");
  TdlgSubstrings dialog(condition, nullptr);
  auto *box = Child<QPlainTextEdit>(&dialog, "Keywords");
  EXPECT_TRUE(Child<QPushButton>(&dialog, "btnOptions")->isEnabled());
  // Accepting only closes the dialog. The object lives on the stack, so its widgets can still be
  // used below.
  dialog.accept();
  dialog.ApplyTo(condition);
  EXPECT_EQ(condition.Value, QStringLiteral("a\r\nb"));

  box->setPlainText(QStringLiteral("lottery win\nfree\nbig WIN"));
  // Starts the search at the top, so the first click finds "win" in "lottery win". The second
  // passes over "free" and finds "WIN", which shows that case is ignored.
  box->moveCursor(QTextCursor::Start);
  dialog.showFind();
  TdlgFindKeyword *find = dialog.findDialog();
  Child<QLineEdit>(find, "edtFindText")->setText(QStringLiteral("win"));
  SaveShot(&dialog, "5-keywords");
  SaveShot(find, "5-keywords-find");
  for (const char *expected : {"lottery win", "big WIN"}) {
    Child<QPushButton>(find, "btnFindNext")->click();
    EXPECT_EQ(box->textCursor().block().text(), QString::fromLatin1(expected));
    EXPECT_EQ(box->textCursor().selectedText().toLower(), QStringLiteral("win"));
  }
  box->clear();
  EXPECT_FALSE(Child<QPushButton>(&dialog, "btnOptions")->isEnabled());
}

TEST(ValueDialogs, AddressesChooseTheListAndSetupOpensItsPage)
{
  TDispCondition condition = TDispCondition::OfType(CondFrom);
  QList<int> pages;
  TdlgAddresses dialog(
      condition, [&](int page) { pages << page; }, nullptr);
  auto *list = Child<QComboBox>(&dialog, "cblList");
  Child<QPushButton>(&dialog, "btnSetup")->click();
  list->setCurrentIndex(1);
  Child<QPushButton>(&dialog, "btnSetup")->click();
  // The setup button passes page 3 for the list chosen at first and page 4 once the Black List is
  // selected.
  EXPECT_EQ(pages, QList<int>({3, 4}));
  SaveShot(&dialog, "4-addresses");
  dialog.ApplyTo(condition);
  EXPECT_EQ(condition.UseList, UseBlackList);
  EXPECT_EQ(condition.Value, QStringLiteral("people from the Black List"));
}

TEST_F(RuleDialogsTest, WordsFromASubjectGoToTheChosenRule)
{
  AddRule(QStringLiteral("Good people"), ActGood, CondFrom);
  AddRule(QStringLiteral("Spam words"), ActBadAndMark, CondSubject);
  AddRule(QStringLiteral("Bad sizes"), ActBad, CondSizeMore);
  TdlgAddSubject dialog(engine->RulesList(), QStringLiteral("Free casino bonus"),
                        TdlgAddSubject::TMode::Mark, {}, nullptr);
  auto *source = Child<QListWidget>(&dialog, "lvSource");
  auto *rules = Child<QComboBox>(&dialog, "cbRule");
  // Three words give six runs of neighbouring words: one of three, two of two and three of one.
  ASSERT_EQ(source->count(), 6);
  EXPECT_EQ(source->item(0)->text(), QStringLiteral("Free casino bonus"));
  EXPECT_EQ(rules->count(), 3); // the two Bad rules and "Create new rule"
  EXPECT_EQ(rules->currentText(), QStringLiteral("Spam words"));
  auto *close = Child<QPushButton>(&dialog, "btnClose");
  EXPECT_FALSE(close->isEnabled());
  // Drops whatever the dialog selected on opening, so that only "casino bonus" is added.
  source->clearSelection();
  source->item(1)->setSelected(true); // "casino bonus"
  Child<QPushButton>(&dialog, "btnAdd")->click();
  EXPECT_EQ(Child<QListWidget>(&dialog, "lvDestination")->count(), 1);
  EXPECT_TRUE(close->isEnabled());
  SaveShot(&dialog, "9-add-words");
  close->click();
  // The index counts in the engine's rule list, where "Spam words" is second, not in the combo
  // box, which leaves out the good rule.
  EXPECT_EQ(dialog.RuleToApply(), 1);
  const TCondition &subject = *engine->RulesList().Items(1)->Condition(0);
  EXPECT_EQ(subject.Substrings, QStringLiteral("casino bonus"));
  EXPECT_EQ(subject.NewCount, 1);

  // A subject of one word leaves nothing to choose, so it goes straight to the destination list
  // and Add is disabled. In this mode the good rule is selected, although its only condition so
  // far is on the From line.
  TdlgAddSubject single(engine->RulesList(), QStringLiteral("Lottery"), TdlgAddSubject::TMode::Add,
                        {}, nullptr);
  EXPECT_EQ(Child<QListWidget>(&single, "lvSource")->count(), 0);
  EXPECT_EQ(Child<QListWidget>(&single, "lvDestination")->count(), 1);
  EXPECT_FALSE(Child<QPushButton>(&single, "btnAdd")->isEnabled());
  EXPECT_EQ(Child<QComboBox>(&single, "cbRule")->currentText(), QStringLiteral("Good people"));
}

TEST_F(RuleDialogsTest, ThreeConditionRuleIsDescribedLineByLine)
{
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  AddRule(QStringLiteral("Casino spam"), ActBadAndMark, CondFrom);
  TRule &rule = *engine->RulesList().Items(0);
  // Makes " and " the link between the described lines. The CR LF between the two keywords comes
  // out as "or" within the Subject line.
  rule.AndOperation = 1;
  rule.Condition(0)->UseList = UseBlackList;
  rule.Condition(0)->Substrings = QStringLiteral("people from the Black List");
  TCondition *subject = rule.AddCondition();
  subject->CondType = CondSubject;
  subject->Substrings = QStringLiteral("casino\r\nlottery");
  subject->bContains = 1;
  subject->bAnyone = 1;
  TCondition *size = rule.AddCondition();
  size->CondType = CondSizeMore;
  size->Size = 1500;
  size->Substrings = QStringLiteral("1,500 KB");
  AddRule(QStringLiteral("Friends"), ActGood, CondFrom);

  QString text;
  WhenModal<TdlgRules>([&](TdlgRules *rules) {
    text = Child<QTextBrowser>(rules, "reRule")->toPlainText();
    SaveShot(rules, "1-rules");
    // Rejecting the properties ends the click on btnModify below, after which the list itself is
    // accepted. The shots are taken while each dialog is open.
    WhenModal<TdlgRule>([&](TdlgRule *properties) {
      SaveShot(properties, "2-rule");
      properties->reject();
    });
    Child<QPushButton>(rules, "btnModify")->click();
    rules->accept();
  });
  TdlgRules::Open(*engine, {}, nullptr);
  // The expected text ends with a line break and a space after the last condition, so a change to
  // the line endings of the description shows up here.
  EXPECT_EQ(text, QStringLiteral("Where the From line contains : people from the Black List\n"
                                 " and Where the Subject line contains : 'casino' or 'lottery'\n"
                                 " and Where the message size is more than : 1,500 KB\n "));
  QLocale::setDefault(saved);

  // The remaining dialogs as the links and commands open them.
  TdlgAndOr andOr(1, nullptr);
  SaveShot(&andOr, "3-and-or");
  TDispCondition keywords = TDispCondition::From(*subject);
  TdlgSubstrOptions options(keywords, nullptr);
  // Here the wording has no colon after "contains", unlike the description in the rule list.
  EXPECT_EQ(Child<QPlainTextEdit>(&options, "mRule")->toPlainText(),
            QStringLiteral("Where the Subject line contains 'casino' or 'lottery'"));
  SaveShot(&options, "6-keyword-options");
  TdlgAddSelected senders({QStringLiteral("Lottery Claims Dept <lucky@example.net>"),
                           QStringLiteral("Discount Pharmacy <offers@example.com>")},
                          true, nullptr);
  SaveShot(&senders, "8-add-senders");
  TdlgAddAddresses people(nullptr);
  SaveShot(&people, "10-add-people");
}

} // namespace
