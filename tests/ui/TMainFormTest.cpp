/*
 * Runs a real TMainForm over a real TCheckEngine and checks what a user would see: layout, stored
 * settings, the message list, its menus and the preview. The first fixture starts windows,
 * sometimes twice in one test, to see what survives in the settings store. The second plays a
 * scripted POP3 mailbox through the engine, then sends keys and clicks to the window and reads the
 * outcome from the list's model. The store and Settings() are shared by the whole process, so what
 * one test leaves there can reach the next. A form refers to its engine and saves settings when
 * destroyed, so it has to go before the engine and before the store is emptied.
 */
#include "ui/TMainForm.h"

#include "../engine/core/EngineFixture.h"
#include "app/Settings.h"
#include "engine/core/TCheckEngine.h"
#include "platform/LogPage.h"
#include "platform/Registry.h"
#include "rules/RuleFiles.h"
#include "rules/TRule.h"
#include "rules/TRulesList.h"
#include "support/FakePop3Server.h"
#include "ui/TMessageCountsPanel.h"
#include "ui/TMessageRowDelegate.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

namespace
{

class TMainFormTest : public testing::Test
{
protected:
  // Emptying the store before the test as well as after it keeps values left by an aborted run or
  // another fixture from looking like saved settings.
  void SetUp() override { clearStore(); }
  void TearDown() override { clearStore(); }
  static void clearStore()
  {
    Registry registry;
    registry.remove(QString());
    registry.sync();
  }

  // A new engine over the test's data folder, as at a start of the program.
  TCheckEngine &Engine()
  {
    // Earlier engines stay alive until the fixture is destroyed, so a test can call this twice for
    // two program starts. The vector holds pointers, so its growth does not move an engine that a
    // form still refers to.
    m_engines.push_back(std::make_unique<TCheckEngine>(m_data.path() + QLatin1Char('/'),
                                                       TCheckEngine::TUse::Window));
    return *m_engines.back();
  }

private:
  // Declared before the engines, so it is destroyed after them and the folder exists as long as an
  // engine may use it.
  QTemporaryDir m_data;
  std::vector<std::unique_ptr<TCheckEngine>> m_engines;
};

TEST_F(TMainFormTest, FirstStartShowsTheLayoutAndWritesTheTitle)
{
  TCheckEngine &engine = Engine();
  TMainForm form(engine, {QStringLiteral("vantrel")});
  form.showAtStart();
  // Built from the version macros, so a new version number does not break the test.
  const QString caption = QStringLiteral("Holmvane Vantrel %1.%2")
                              .arg(VANTREL_VERSION_MAJOR)
                              .arg(VANTREL_VERSION_MINOR);
  EXPECT_EQ(form.windowTitle(), caption);
  EXPECT_EQ(form.trayIcon()->toolTip(), caption);
  // Each read uses a new Registry object, so the value has to be in the store and not just in the
  // window.
  EXPECT_EQ(Registry().readString(QStringLiteral("ProgramTitle")), caption);
  EXPECT_FALSE(Registry().readString(QStringLiteral("ProgramPath")).isEmpty());

  auto *pages = form.findChild<QTabWidget *>(QStringLiteral("pgMain"));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(pages->tabText(0), QStringLiteral(" Progress "));
  EXPECT_EQ(pages->tabText(1), QStringLiteral(" Message Preview "));
  EXPECT_EQ(pages->tabText(2), QStringLiteral(" Log "));
  EXPECT_FALSE(pages->isTabVisible(2)) << "the Log page shows only with ShowLog";
  // The lists are views of the engine's models.
  auto *messages = form.findChild<QTableView *>(QStringLiteral("lvMessageList"));
  EXPECT_EQ(messages->model(), engine.MessageModel());
  EXPECT_EQ(messages->horizontalHeader()->count(), TMainForm::kMessageColumnCount);
  EXPECT_EQ(form.findChild<QTreeView *>(QStringLiteral("lvProgress"))->model(),
            engine.ProgressModel());
  EXPECT_NE(form.findChild<QToolBar *>(QStringLiteral("Toolbar")), nullptr);
  EXPECT_EQ(form.bottomPanelHeight(), kMinimumBottomPanelHeight);
}

// Two windows are opened one after the other over the same data folder. The first changes the
// size, column order, column width and splitter, and the second must show those values without
// being told them.
TEST_F(TMainFormTest, LayoutSavedAtCloseComesBackAtTheNextStart)
{
  {
    Registry registry;
    // Written before the form is built, so the Log page, hidden on a first start, is part of the
    // layout here.
    registry.writeNumber(QStringLiteral("ShowLog"), 1);
    registry.sync();
  }
  QList<int> order;
  {
    TMainForm form(Engine(), {QStringLiteral("vantrel")});
    form.setGeometry(30, 40, 800, 640);
    form.showAtStart();
    QHeaderView *header =
        form.findChild<QTableView *>(QStringLiteral("lvMessageList"))->horizontalHeader();
    // moveSection takes visual positions. In the untouched order these equal the logical indexes,
    // so column 6 lands at position 1, which is what logicalIndex(1) is asked for later.
    header->moveSection(6, 1);
    // resizeSection takes a logical index, so this is column 4 wherever the move above has put it.
    header->resizeSection(4, 210);
    auto *splitter = form.findChild<QSplitter *>(QStringLiteral("splMain"));
    // The new sizes add up to the old total, so the splitter has no reason to rescale them. With a
    // total of 500 the panes get 250 and 250.
    const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
    splitter->setSizes({total - 250, 250});
    form.close();
  }
  EXPECT_EQ(Registry().readNumber(QStringLiteral("Width")), 800);
  EXPECT_EQ(Registry().readNumber(QStringLiteral("BottomPanelHeight")), 250);

  TMainForm form(Engine(), {QStringLiteral("vantrel")});
  form.showAtStart();
  // No size is set on this form, so 800 by 640 can only be the saved one. The position is not
  // compared, because a window system may place a window elsewhere.
  EXPECT_EQ(form.geometry().size(), QSize(800, 640));
  QHeaderView *header =
      form.findChild<QTableView *>(QStringLiteral("lvMessageList"))->horizontalHeader();
  EXPECT_EQ(header->logicalIndex(1), 6);
  EXPECT_EQ(header->sectionSize(4), 210);
  EXPECT_EQ(form.bottomPanelHeight(), 250);
  EXPECT_TRUE(form.findChild<QTabWidget *>(QStringLiteral("pgMain"))->isTabVisible(2));
}

// A stored height of 100 lies below the minimum and must be raised when the window opens, not
// taken as it is.
TEST_F(TMainFormTest, StoredLowBottomPanelOpensAtTheMinimum)
{
  Registry().writeNumber(QStringLiteral("BottomPanelHeight"), 100);
  TMainForm form(Engine(), {QStringLiteral("vantrel")});
  form.resize(800, 600);
  form.showAtStart();
  EXPECT_EQ(form.bottomPanelHeight(), kMinimumBottomPanelHeight);
}

// The form is destroyed without being closed or even shown, and that alone must write the
// settings. The font name is the exception: Arial is set in memory, yet the stored Courier must
// survive.
TEST_F(TMainFormTest, DestructionSavesTheSettingsWithoutTheFont)
{
  Registry().writeString(QStringLiteral("List.FontName"), QStringLiteral("Courier"));
  {
    TMainForm form(Engine(), {QStringLiteral("vantrel")});
    Settings().List.FontName = QStringLiteral("Arial");
    Settings().CheckEvery = 1200;
  }
  EXPECT_EQ(Registry().readNumber(QStringLiteral("CheckEvery")), 1200);
  EXPECT_EQ(Registry().readString(QStringLiteral("List.FontName")), QStringLiteral("Courier"));
}

TEST_F(TMainFormTest, LogPageShowsEarlierAndNewLines)
{
  // Logged while no window exists, so the form has to fetch earlier lines when it is built and not
  // just listen for new ones.
  LogLine(QStringLiteral("before the window"));
  TMainForm form(Engine(), {QStringLiteral("vantrel")});
  LogLine(QStringLiteral("mail: > STAT"));
  const QString text = form.findChild<QPlainTextEdit *>(QStringLiteral("mLog"))->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("before the window\n")));
  // The newest line has no line break after it while the earlier one does: breaks stand between
  // lines, not at the end of the text.
  EXPECT_TRUE(text.endsWith(QStringLiteral("mail: > STAT")));
}

// A window over an engine that has checked a scripted mailbox of three messages: one a rule
// finds Good, one a rule finds Bad, one undecided. The tests work the list as a user does,
// with keys, clicks and the menus, and read the result from the engine's model.
class TMessageListTest : public testing::Test
{
protected:
  using TRole = TMessageLists::TRole;
  // The rules look for "good" and "spam" in the subject. These two names each hold one of the
  // words and "Charlie" holds neither, which is what makes it undecided.
  const QString good = QStringLiteral("Alpha good");
  const QString bad = QStringLiteral("Bravo spam");
  const QString plain = QStringLiteral("Charlie");

  void SetUp() override
  {
    QFile::remove(Registry().fileName());
    // The rules are written before an engine exists over the folder, so they are there whenever it
    // loads them.
    SaveRules();
    engine =
        std::make_unique<TCheckEngine>(data.path() + QLatin1Char('/'), TCheckEngine::TUse::Window);
    engine->SetPasswordStore(&passwords);
    form = std::make_unique<TMainForm>(*engine, QStringList{QStringLiteral("vantrel")});
    // This has to follow the form's construction, so that the scripted prompt is the one in place
    // when a test presses Del.
    engine->SetPrompt(&prompt); // scripted answers instead of the window's message boxes
    form->resize(1400, 600);    // every column in view
    form->showAtStart();
    // With no account yet the window opens the first-run wizard at once; the tests add their
    // account themselves, so it is closed with its close box, as a user would.
    QCoreApplication::processEvents();
    for (QWidget *window : QApplication::topLevelWidgets())
      if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
        dialog->close();
    form->activateWindow();
    // Focus changes and key handling depend on an active window, so the tests do not start without
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    list = form->findChild<QTableView *>(QStringLiteral("lvMessageList"));
    ASSERT_NE(list, nullptr);
  }

  void TearDown() override
  {
    // The order matters. The form uses the engine, so it goes first, and its destruction saves the
    // settings. Removing the file or resetting Settings() any earlier would let that save bring
    // the old values back.
    form.reset();
    engine.reset();
    QFile::remove(Registry().fileName());
    Settings() = TSettings{};
  }

  // Writes one enabled rule per word, each with a single condition on the subject: "good" gives
  // ActGood and "spam" gives ActBad.
  void SaveRules()
  {
    TRulesList rules;
    const struct {
      const char *word;
      quint8 action;
    } words[] = {{"good", ActGood}, {"spam", ActBad}};
    for (const auto &word : words) {
      auto rule = std::make_unique<TRule>();
      rule->Name = QString::fromLatin1(word.word);
      rule->Enabled = 1;
      rule->Action = word.action;
      TCondition *condition = rule->AddCondition();
      condition->CondType = CondSubject;
      condition->Substrings = QString::fromLatin1(word.word);
      condition->bContains = 1;
      condition->bAnyone = 1;
      // The list takes the rule over, so the pointer is empty from here on.
      rules.Add(std::move(rule));
    }
    SaveRulesList(rules, RulesFolder(data.path() + QLatin1Char('/')));
  }

  // Checks a mailbox holding these subjects (message n has UIDL "uid-n" and n*100 bytes),
  // of which only those from firstRead on are read.
  void Check(const QStringList &subjects, int firstRead = 1)
  {
    // For three subjects the LIST reply becomes "1 100", "2 200", "3 300" and the UIDL reply "1
    // uid-1" to "3 uid-3", one per line. The closing dot is added where the script is put
    // together.
    QByteArray listReply = "+OK\r\n";
    QByteArray uidlReply = "+OK\r\n";
    for (int n = 1; n <= subjects.size(); ++n) {
      listReply += QByteArray::number(n) + ' ' + QByteArray::number(n * 100) + "\r\n";
      uidlReply += QByteArray::number(n) + " uid-" + QByteArray::number(n) + "\r\n";
    }
    QList<FakePop3Step> script = {
        FakePop3Server::Greeting("+OK ready\r\n"), FakePop3Server::Step("USER", "+OK\r\n"),
        FakePop3Server::Step("PASS", "+OK\r\n"), FakePop3Server::Step("LIST", listReply + ".\r\n"),
        FakePop3Server::Step("UIDL", uidlReply + ".\r\n")};
    // With four subjects and firstRead 4, TOP is scripted for message 4 alone, so the engine is
    // expected not to fetch 1 to 3 again. The space after the number keeps "TOP 1 " from also
    // being the start of "TOP 10".
    for (int n = firstRead; n <= subjects.size(); ++n)
      script.append(FakePop3Server::Step(
          "TOP " + QByteArray::number(n) + ' ',
          "+OK\r\nFrom: Sender " + QByteArray::number(n) + " <s" + QByteArray::number(n) +
              "@example.org>\r\nSubject: " + subjects.at(n - 1).toUtf8() + "\r\n\r\nBody of " +
              subjects.at(n - 1).toUtf8() + "\r\n.\r\n"));
    script.append(FakePop3Server::Step("QUIT", "+OK bye\r\n"));
    // The account keeps the port of the first server, so a later server must listen on the same
    // one. Zero means there has been no server yet.
    const quint16 port = server ? server->Port() : 0;
    // The old server has to release the port before the new one can take it.
    server.reset();
    server = std::make_unique<FakePop3Server>(std::move(script), port);
    // The account is added on the first call only. Later calls check that same account again,
    // which lets the engine recognise messages by their UIDL.
    if (port == 0) {
      TMailbox account;
      account.Name = QStringLiteral("Box");
      account.Host = QStringLiteral("127.0.0.1");
      account.User = QStringLiteral("u");
      account.Pass = QStringLiteral("p");
      account.ServerPort = server->Port();
      account.AutoCheck = true;
      ASSERT_FALSE(engine->AddAccount(account).isEmpty());
    }
    engine->CheckAll();
    // The check runs on the event loop, so the wait keeps it turning until the engine is idle or
    // the time is up. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(QTest::qWaitFor([this] { return engine->IsIdle(); }, EngineFixture::kWaitMs));
    ASSERT_TRUE(server->Mismatches().isEmpty());
  }

  void CheckThree() { Check({good, bad, plain}); }

  // A second check after one with the option on: messages 1 to 3 were shown, the new ones
  // are listed below the line that stands for those three.
  void CheckWithViewedLine(const QStringList &newSubjects = {QStringLiteral("Delta")})
  {
    // The first check reads messages 1 to 3. The second offers the same three with the same UIDLs
    // plus the new subjects, numbered from 4, so with the default argument just "Delta" is read.
    Settings().DoNotShowRead = true;
    CheckThree();
    Check(QStringList({good, bad, plain}) + newSubjects, 4);
  }

  // Goes through the view, so it follows when a test builds a new window and looks the list up
  // again.
  QAbstractItemModel &Model() const { return *list->model(); }

  // The subjects of the rows; a viewed-messages line shows as "viewed".
  QStringList Rows() const
  {
    QStringList rows;
    for (int row = 0; row < Model().rowCount(); ++row) {
      const QModelIndex index = Model().index(row, 0);
      rows.append(index.data(TRole::ViewedLineRole).toBool()
                      ? QStringLiteral("viewed")
                      : index.data(TRole::SubjectRole).toString());
    }
    return rows;
  }

  // Gives the first match, or -1 if the subject is not listed. Value then asks an invalid index
  // and gets an empty QVariant, which reads as false or as empty text. "viewed" finds the
  // viewed-messages line.
  int Row(const QString &subject) const { return int(Rows().indexOf(subject)); }
  QVariant Value(const QString &subject, TRole role) const
  {
    return Model().index(Row(subject), 0).data(role);
  }
  // The result is in list order, so expected lists must follow the current sort and not the order
  // of marking.
  QStringList Marked() const
  {
    QStringList marked;
    for (const QString &subject : Rows())
      if (Value(subject, TRole::MarkedRole).toBool())
        marked.append(subject);
    return marked;
  }

  void Select(const QStringList &subjects)
  {
    list->clearSelection();
    for (const QString &subject : subjects)
      list->selectionModel()->select(Model().index(Row(subject), 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first subject becomes the current row, where keyboard commands start from. NoUpdate
    // keeps this step from changing the selection just made. An empty list only clears the
    // selection.
    if (!subjects.isEmpty())
      list->selectionModel()->setCurrentIndex(Model().index(Row(subjects.first()), 0),
                                              QItemSelectionModel::NoUpdate);
  }

  void Key(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    widget->setFocus();
    QTest::keyClick(widget, key, modifiers);
  }

  // Gives null for an unknown name, and the callers use the result without a check.
  QAction *Action(const char *name) const
  {
    return form->findChild<QAction *>(QLatin1String(name));
  }

  // The colour painted in the middle of a row's cell of the given column.
  QColor PaintedAt(int row, int column) const
  {
    const QRect cell = list->visualRect(Model().index(row, column));
    // Samples half way down the cell but three pixels in from its right edge, away from where
    // left-aligned text begins: a cell from x 100 with width 80 is read at 176. The cell must be
    // in view, since grab paints only the visible part.
    return list->viewport()->grab().toImage().pixelColor(cell.right() - 3, cell.center().y());
  }

  QTemporaryDir data;
  TScriptedPrompt prompt;
  PasswordStore passwords{std::make_unique<TMemoryKeyring>()};
  // The engine is declared after the prompt and the password store it is given, and the form after
  // the engine, so even without TearDown each would be destroyed before what it uses.
  std::unique_ptr<TCheckEngine> engine;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<FakePop3Server> server;
  // Owned by the form, so it dangles once the form is reset, until it is looked up in a new one.
  QTableView *list = nullptr;
};

TEST_F(TMessageListTest, RowsAreColouredByKindAndAMarkedRowIsGreyWhateverItsKind)
{
  CheckThree();
  engine->SetMarked(Row(plain), true);
  // A selected row could be painted in the highlight colour, which would hide the colour under
  // test.
  list->clearSelection();
  const struct {
    QString subject;
    QColor colour;
  } cases[] = {
      {good, QColor(TMessageRowDelegate::kGoodColor)},
      {bad, QColor(TMessageRowDelegate::kBadColor)},
      {plain, QColor(TMessageRowDelegate::kMarkedColor)},
  };
  for (const auto &row : cases)
    for (int column : {0, 5})
      EXPECT_EQ(PaintedAt(Row(row.subject), column), row.colour)
          << row.subject.toStdString() << " column " << column;
  // The row was Good a moment ago, so grey here shows that the mark outranks a kind that has its
  // own colour.
  engine->SetMarked(Row(good), true);
  EXPECT_EQ(PaintedAt(Row(good), 5), QColor(TMessageRowDelegate::kMarkedColor));
}

TEST_F(TMessageListTest, ViewedLineIsDrawnAcrossTheRowInItsOwnColours)
{
  CheckWithViewedLine();
  ASSERT_EQ(Rows(), QStringList({"viewed", "Delta"}));
  list->clearSelection();
  const QColor yellow(TMessageRowDelegate::kViewedLineColor);
  // A column at each side of the caption shows that the band spans the row.
  for (int column : {0, 9})
    EXPECT_EQ(PaintedAt(0, column), yellow) << "column " << column;
  // The caption starts after the first column and runs on over the next ones: some pixels
  // of columns 1 and 2 are text, not band.
  const QImage image = list->viewport()->grab().toImage();
  const QRect start = list->visualRect(Model().index(0, 1));
  const int end = list->visualRect(Model().index(0, 2)).right();
  int textPixels = 0;
  for (int x = start.left(); x <= end; ++x)
    for (int y = start.top(); y <= start.bottom(); ++y)
      if (image.pixelColor(x, y) != yellow)
        ++textPixels;
  // The limit is low on purpose: the number of text pixels depends on the font, and only the
  // presence of a caption matters.
  EXPECT_GT(textPixels, 10);
}

TEST_F(TMessageListTest, HeaderClicksSortWithTheViewedLineFirstAndMoveTheIndicator)
{
  // Delta is message 4 with 400 bytes and Echo message 5 with 500, so sorting by subject and by
  // size gives the same order and one pair of row lists serves both.
  CheckWithViewedLine({QStringLiteral("Delta"), QStringLiteral("Echo")});
  ASSERT_EQ(Rows(), QStringList({"viewed", "Delta", "Echo"}));
  QHeaderView *header = list->horizontalHeader();
  // Clicks ten pixels inside the section, clear of the border where a press would start a resize.
  auto click = [header](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  };
  // The steps build on each other. A column's first click sorts descending and its next one
  // ascending. The setting holds both facts in one number: 6 stands for Subject and 2 for Size,
  // negative when descending. The viewed line stays on top in either direction.
  const struct {
    int column;
    QStringList rows;
    Qt::SortOrder indicator;
    int sortSetting;
  } clicks[] = {
      {TMailItem::colSubject, {"viewed", "Echo", "Delta"}, Qt::DescendingOrder, -6},
      {TMailItem::colSubject, {"viewed", "Delta", "Echo"}, Qt::AscendingOrder, 6},
      {TMailItem::colSize, {"viewed", "Echo", "Delta"}, Qt::DescendingOrder, -2},
      {TMailItem::colSize, {"viewed", "Delta", "Echo"}, Qt::AscendingOrder, 2},
      // A column keeps its direction: Subject goes on from its last sort.
      {TMailItem::colSubject, {"viewed", "Echo", "Delta"}, Qt::DescendingOrder, -6},
  };
  for (const auto &step : clicks) {
    click(step.column);
    EXPECT_EQ(header->sortIndicatorSection(), step.column);
    EXPECT_EQ(header->sortIndicatorOrder(), step.indicator);
    EXPECT_EQ(Settings().ColumnClicked, step.sortSetting);
    EXPECT_EQ(Rows(), step.rows) << "after a click on column " << step.column;
  }
  // A message added to a sorted list goes to its end: the indicator no longer holds.
  Q_EMIT qobject_cast<TMessageLists *>(&Model())->SortIndicatorCleared();
  EXPECT_EQ(header->sortIndicatorSection(), -1);
}

TEST_F(TMessageListTest, StoredSortComesBackWithItsDirectionAtTheNextStart)
{
  // Minus 4 stands for From, descending.
  Settings().ColumnClicked = -4;
  form.reset(); // saves the settings
  // The form had to go first, because this assignment destroys the engine it referred to. The new
  // engine is built before the old one is released.
  engine =
      std::make_unique<TCheckEngine>(data.path() + QLatin1Char('/'), TCheckEngine::TUse::Window);
  form = std::make_unique<TMainForm>(*engine, QStringList{QStringLiteral("vantrel")});
  form->showAtStart();
  // The former list died with its form.
  list = form->findChild<QTableView *>(QStringLiteral("lvMessageList"));
  QHeaderView *header = list->horizontalHeader();
  EXPECT_EQ(header->sortIndicatorSection(), TMailItem::colFrom);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // The column's tag is the stored sort, so its next click toggles it.
  QTest::mouseClick(
      header->viewport(), Qt::LeftButton, {},
      QPoint(header->sectionViewportPosition(TMailItem::colFrom) + 10, header->height() / 2));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  // The click turned -4 into 4: same column, other direction.
  EXPECT_EQ(engine->SortColumn(), 4);
}

TEST_F(TMessageListTest, SearchBoxFiltersOnKeysEscListsAllAndLeavingShowsTheFilter)
{
  CheckThree();
  auto *search = form->findChild<QLineEdit *>(QStringLiteral("edtSearch"));
  search->setFocus();
  // "RAV" finds "Bravo spam", so the search ignores case and matches inside a word.
  QTest::keyClicks(search, QStringLiteral("RAV"));
  EXPECT_EQ(Rows(), QStringList({bad}));
  // setText sends no key events, so the filter stays at "RAV". Moving the focus away must then put
  // the active filter back into the box.
  search->setText(QStringLiteral("typed but not released"));
  list->setFocus();
  EXPECT_EQ(search->text(), QStringLiteral("RAV"));
  Key(search, Qt::Key_Escape);
  EXPECT_EQ(Rows().size(), 3);
  EXPECT_TRUE(search->text().isEmpty());
}

TEST_F(TMessageListTest, DelAsksOnceAboutGoodRowsAndNoMarksTheOthers)
{
  CheckThree();
  Select({good, bad, plain});
  // False answers No. The question concerns just the Good row, so the Bad and the undecided row
  // are marked all the same.
  prompt.Answer = false;
  Key(list, Qt::Key_Delete);
  EXPECT_EQ(prompt.Asked.size(), 1);
  EXPECT_EQ(Marked(), QStringList({bad, plain}));
  EXPECT_EQ(engine->MarkedCount(), 2);
  // The note is set on the Good row too, although it stayed unmarked: declining is a decision as
  // well.
  for (const QString &subject : {good, bad, plain})
    EXPECT_EQ(Value(subject, TRole::NoteRole).toString(), QStringLiteral("User decision"))
        << subject.toStdString();
  EXPECT_TRUE(form->findChild<QAction *>(QStringLiteral("tbEraseMarked"))->isEnabled());
  // Undecided, Good and Bad unmarked, then marked.
  auto *counts = form->findChild<TMessageCountsPanel *>(QStringLiteral("sbMainCounters"));
  // The Good row is still counted as Good, while the other two have moved from their own kinds to
  // the marked count.
  EXPECT_EQ(counts->Counts(), (TMessageCountsPanel::TCounts{0, 1, 0, 2}));
  // Asked again, Yes marks the Good row too; the marked ones are not asked about.
  prompt.Answer = true;
  // The selection still stands, so the same three rows are handled again. One unmarked Good row is
  // left, which is why a second question comes.
  Key(list, Qt::Key_Delete);
  EXPECT_EQ(prompt.Asked.size(), 2);
  EXPECT_EQ(Marked(), QStringList({good, bad, plain}));
}

TEST_F(TMessageListTest, SingleDelMovesDownAndInsOnlyNotesAnUnmarkedRow)
{
  CheckThree();
  Select({bad});
  Key(list, Qt::Key_Delete);
  EXPECT_EQ(Marked(), QStringList({bad}));
  // The selection moves on with the current row, so the Ins below acts on Charlie without a new
  // Select.
  EXPECT_EQ(list->currentIndex().row(), Row(plain));
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);

  // Kept from before the key press, to show that the note does not change the kind.
  const QVariant kind = Value(plain, TRole::KindRole);
  Key(list, Qt::Key_Insert); // plain: unmarked, gets only the note
  EXPECT_EQ(Marked(), QStringList({bad}));
  EXPECT_EQ(Value(plain, TRole::NoteRole).toString(), QStringLiteral("User decision"));
  EXPECT_EQ(Value(plain, TRole::KindRole), kind);
  Select({bad});
  Key(list, Qt::Key_Insert);
  EXPECT_TRUE(Marked().isEmpty());
  EXPECT_EQ(engine->MarkedCount(), 0);
  EXPECT_FALSE(form->findChild<QAction *>(QStringLiteral("tbEraseMarked"))->isEnabled());
}

TEST_F(TMessageListTest, CommandsFollowTheSelectionAndTheMenusFollowTheRow)
{
  CheckWithViewedLine();
  list->clearSelection();
  const char *const selectionCommands[] = {"tbMark",       "tbUnMark",      "tbLoadNextLines",
                                           "tbMarkSender", "tbMarkSubject", "tbAddSender",
                                           "tbAddSubject"};
  for (const char *name : selectionCommands)
    EXPECT_FALSE(Action(name)->isEnabled()) << name;
  // These need no selected message, so they stay enabled with nothing selected.
  for (const char *name : {"pmiSelectAll", "tbCopyAddress", "pmShowAllMessages", "pmSwitchOff"})
    EXPECT_TRUE(Action(name)->isEnabled()) << name;
  Select({QStringLiteral("Delta")});
  for (const char *name : selectionCommands)
    EXPECT_TRUE(Action(name)->isEnabled()) << name;
  EXPECT_EQ(Action("tbLoadNextLines")->text(),
            QStringLiteral("Load next 30 lines of this message"));

  // The context menu event is sent straight to the viewport, with no mouse press before it, so it
  // is the row under the point and not the selection that picks the menu.
  auto rightClick = [this](int row) {
    const QPoint at = list->visualRect(Model().index(row, 4)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
  };
  auto *messagesMenu = form->findChild<QMenu *>(QStringLiteral("pmMessages"));
  auto *lineMenu = form->findChild<QMenu *>(QStringLiteral("pmDoNotShow"));
  rightClick(Row(QStringLiteral("Delta")));
  EXPECT_TRUE(messagesMenu->isVisible());
  EXPECT_FALSE(lineMenu->isVisible());
  // Closed before the next click, so that the visibility checks there concern that click alone.
  messagesMenu->close();
  rightClick(Row(QStringLiteral("viewed")));
  EXPECT_TRUE(lineMenu->isVisible());
  EXPECT_FALSE(messagesMenu->isVisible());
  lineMenu->close();
  // The menu leaves the selection as it was.
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);

  Action("tbCopyAddress")->trigger();
  // Delta was the fourth message of the script, hence sender 4.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Sender 4 <s4@example.org>"));
}

TEST_F(TMessageListTest, PreviewFollowsTheSelectionAndTheDisplayKeys)
{
  CheckThree();
  auto *pages = form->findChild<QTabWidget *>(QStringLiteral("pgMain"));
  auto *pane = form->findChild<QPlainTextEdit *>(QStringLiteral("mMessage"));
  auto *mode = form->findChild<QComboBox *>(QStringLiteral("cbDecode"));
  Select({plain});
  EXPECT_TRUE(pane->toPlainText().contains(QStringLiteral("Body of Charlie")));
  EXPECT_FALSE(pane->toPlainText().contains(QStringLiteral("Subject:")));
  // Selecting a row fills the preview but does not switch to its page. Return does that.
  EXPECT_EQ(pages->currentIndex(), 0);
  Key(list, Qt::Key_Return); // on a message: its text
  EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tbMessage"));
  // Back to the first page, so that F10 has to switch pages by itself.
  pages->setCurrentIndex(0);

  Key(list, Qt::Key_F10); // with headers
  EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tbMessage"));
  EXPECT_EQ(mode->currentIndex(), 3);
  EXPECT_TRUE(pane->toPlainText().contains(QStringLiteral("Subject: Charlie")));
  EXPECT_EQ(Registry().readNumber(QStringLiteral("DecodeText")), 3);

  // The display mode outlasts the message it was chosen on: the next one is shown with its headers
  // too.
  Select({bad});
  EXPECT_TRUE(pane->toPlainText().contains(QStringLiteral("Subject: Bravo spam")));
  Q_EMIT engine->PreviewCleared();
  EXPECT_TRUE(pane->toPlainText().isEmpty());

  // Pages wrap around, passing over the hidden Log page.
  const struct {
    Qt::KeyboardModifiers modifiers;
    int page;
  } steps[] = {{Qt::ControlModifier, 0},
               {Qt::ControlModifier, 1},
               {Qt::ControlModifier | Qt::ShiftModifier, 0},
               {Qt::ControlModifier | Qt::ShiftModifier, 1}};
  // F10 left the preview page, 1, in front. Forward from there skips the hidden page 2 and wraps
  // to 0, then goes to 1. Backward goes to 0, then wraps past page 2 to 1.
  for (const auto &step : steps) {
    Key(list, Qt::Key_Tab, step.modifiers);
    EXPECT_EQ(pages->currentIndex(), step.page);
  }
}

} // namespace
