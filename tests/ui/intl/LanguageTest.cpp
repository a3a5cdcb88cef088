/*
 * Checks how a language file is read, applied to windows and written out again as a template. The
 * tests build a small dialog, load text through the fixture and look at the controls. Loading
 * alone updates windows that already exist, so a sample must be made before the load. The loaded
 * lines and the message rows are shared by the whole program, which is why the fixture resets them
 * around each test. The last test compares the template of the real windows with the file kept in
 * the source folder.
 */
#include "ui/intl/Language.h"
#include "engine/core/TCheckEngine.h"
#include "intl/LanguageFile.h"
#include "intl/MessageStrings.h"
#include "message/TMessageLists.h"
#include "platform/Registry.h"
#include "ui/TMainForm.h"
#include "ui/intl/EveryWindow.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ForgetLanguage.h"

#include "support/TestEnvironment.h"

#include <memory>

namespace
{

// A small window with one control of each kind the tests need.
struct TSample {
  // Owns the dialog and, through it, the controls below. The plain pointers are valid only while
  // this lives.
  std::unique_ptr<QDialog> Window;
  QLabel *Label = nullptr;
  QPushButton *Button = nullptr;
  QComboBox *Combo = nullptr;
  QTableView *View = nullptr;
  QLabel *Data = nullptr;
};

// The object names matter more than the looks: the window's name becomes the section, and a
// control's name the first part of its key. The dialog is never shown.
TSample MakeSample(const QString &name)
{
  TSample sample;
  sample.Window = std::make_unique<QDialog>();
  sample.Window->setObjectName(name);
  sample.Window->setWindowTitle(QStringLiteral("Sample"));
  auto *layout = new QVBoxLayout(sample.Window.get());
  // Two lines, so that the template has a line break to write as "||".
  sample.Label = new QLabel(QStringLiteral("Line one\nline two"));
  sample.Label->setObjectName(QStringLiteral("lbInfo"));
  sample.Label->setToolTip(QStringLiteral("A hint"));
  sample.Button = new QPushButton(QStringLiteral("&Start"));
  sample.Button->setObjectName(QStringLiteral("btnStart"));
  sample.Combo = new QComboBox;
  sample.Combo->setObjectName(QStringLiteral("cbChoice"));
  sample.Combo->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"),
                          QStringLiteral("Four")});
  // Neither the first nor the last item, so a selection that was reset while items were translated
  // would be noticed.
  sample.Combo->setCurrentIndex(2);
  sample.View = new QTableView;
  sample.View->setObjectName(QStringLiteral("lvList"));
  // The view is the model's parent, so the two are destroyed together. The model supplies the
  // column titles.
  sample.View->setModel(new TMessageLists(sample.View));
  sample.Data = new QLabel(QStringLiteral("42 records"));
  sample.Data->setObjectName(QStringLiteral("lblCount"));
  // This text is a result and not wording, so it must stay out of the template.
  MarkNotTranslated(sample.Data);
  // The casts give the list a single element type. Adding a widget to the layout makes the dialog
  // its parent.
  for (QWidget *widget :
       {static_cast<QWidget *>(sample.Label), static_cast<QWidget *>(sample.Button),
        static_cast<QWidget *>(sample.Combo), static_cast<QWidget *>(sample.View),
        static_cast<QWidget *>(sample.Data)})
    layout->addWidget(widget);
  return sample;
}

class LanguageTest : public testing::Test
{
protected:
  void SetUp() override { ForgetLanguage(); }
  void TearDown() override { ForgetLanguage(); }

  // Writes the text as a language file and loads it.
  bool load(const QByteArray &text)
  {
    const QString path = m_folder.filePath(QStringLiteral("vt_xx.int"));
    QFile file(path);
    // A short write counts as a failure too, so a test never runs on half a file by accident.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
      return false;
    // Closing writes out what is still buffered; the loader opens the file by its path and must
    // find all of it.
    file.close();
    return LoadLanguageFile(path);
  }

  QTemporaryDir m_folder;
};

TEST_F(LanguageTest, FileFormatRules)
{
  struct Case {
    // Shown in the trace, so a failure names the rule that was broken.
    const char *name;
    QByteArray file;
    std::function<void(const TSample &)> check;
  };
  const QByteArray header = "[Intl File 4.0]\r\nLanguage=Test\r\n";
  const Case cases[] = {
      {"|| is a line break in a label only",
       header + "[dlgSample]\r\nlbInfo.Caption=Eins||Zwei\r\nbtnStart.Caption=A||B\r\n",
       [](const TSample &s) {
         // Only the label turns "||" into a line break; the same two bars stay as they are on a
         // button.
         EXPECT_EQ(s.Label->text(), QStringLiteral("Eins\nZwei"));
         EXPECT_EQ(s.Button->text(), QStringLiteral("A||B"));
       }},
      {"a title line with a space before = is not the title",
       header + "[dlgSample]\r\nCaption =Wrong\r\n",
       [](const TSample &s) { EXPECT_EQ(s.Window->windowTitle(), QStringLiteral("Sample")); }},
      {"the title, hints and column titles",
       header +
           "[DLGSAMPLE]\r\nCaption=Beispiel\r\nlbinfo.Hint=Ein Hinweis\r\nlvList.6=Betreff\r\n",
       [](const TSample &s) {
         // Sections and control names match in any case: [DLGSAMPLE] reaches dlgSample and lbinfo
         // reaches lbInfo. A Caption with no control in front of it is the window title.
         EXPECT_EQ(s.Window->windowTitle(), QStringLiteral("Beispiel"));
         EXPECT_EQ(s.Label->toolTip(), QStringLiteral("Ein Hinweis"));
         // The number after the view's name is the column, counted from 0.
         EXPECT_EQ(s.View->model()->headerData(6, Qt::Horizontal).toString(),
                   QStringLiteral("Betreff"));
       }},
      {"an item past the end changes nothing; the selection stays",
       header + "[dlgSample]\r\ncbChoice.7=Acht\r\ncbChoice.1=Zwei\r\ncbChoice.99999999999=x\r\n",
       [](const TSample &s) {
         // Item 7 does not exist in a list of four, and 99999999999 does not fit a 32-bit int.
         // Neither may add an item or wrap round to a valid one.
         EXPECT_EQ(s.Combo->count(), 4);
         EXPECT_EQ(s.Combo->itemText(1), QStringLiteral("Zwei"));
         EXPECT_EQ(s.Combo->currentIndex(), 2);
       }},
      {"blank and comment lines in [Strings] are not rows",
       header + "[Strings]\r\nRow zero\r\n\r\n# comment\r\n; comment\r\n   \r\nRow one\r\n",
       [](const TSample &) {
         EXPECT_EQ(MessageString(0), QStringLiteral("Row zero"));
         // Rows are numbered by the lines that count. This text stands on the sixth line of the
         // section, but four lines before it are blank or comments, so it is row 1.
         EXPECT_EQ(MessageString(1), QStringLiteral("Row one"));
         // A file that gives too few rows leaves the others at the built-in English text.
         EXPECT_EQ(
             MessageString(2),
             QString::fromUtf8(DefaultMessageText().split(QStringLiteral("\r\n"))[2].toUtf8()));
       }},
      {"the sections of windows that do not exist, and unknown controls, are passed over",
       header + "[dlgMissing]\r\nlbInfo.Caption=No\r\n[dlgSample]\r\nnoSuch.Caption=x\r\n"
                "lbInfo.Unknown=x\r\nlbInfo.Caption=Yes\r\n",
       [](const TSample &s) { EXPECT_EQ(s.Label->text(), QStringLiteral("Yes")); }},
      {"a broken file: no header, a megabyte line, cut off in the middle",
       "[dlgSample]\nlbInfo.Caption=" + QByteArray(1024 * 1024, 'x') + "\nbtnStart.Caption=Los\n" +
           "cbChoice.0=Ei",
       [](const TSample &s) {
         // The section is read although no header precedes it, and the long line arrives whole,
         // all 1048576 characters.
         EXPECT_EQ(s.Label->text().size(), 1024 * 1024);
         EXPECT_EQ(s.Button->text(), QStringLiteral("Los"));
         // The last line has no line end and is still used as far as it goes.
         EXPECT_EQ(s.Combo->itemText(0), QStringLiteral("Ei"));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture resets only once for the whole table, so each case clears what the one before it
    // loaded.
    ForgetLanguage();
    // Made anew before the load, both to start from the original texts and to exist when they are
    // replaced.
    const TSample sample = MakeSample(QStringLiteral("dlgSample"));
    ASSERT_TRUE(load(c.file));
    c.check(sample);
  }
}

TEST_F(LanguageTest, CharsetDirectlyAfterTheHeaderIsSkippedButLaterOnesCount)
{
  const TSample sample = MakeSample(QStringLiteral("dlgSample"));
  // A value set in advance shows whether the load touched it.
  LanguageState().Charset = 186;
  // Charset stands directly below the header and is passed over, so 186 stays. A FontSize that is
  // not a number gives 0.
  ASSERT_TRUE(load("[Intl File 4.0]\nCharset=204\nFontSize=x\n"));
  EXPECT_EQ(LanguageState().Charset, 186);
  EXPECT_EQ(LanguageState().FontSize, 0);
  // The Language line in between is enough to make the same Charset line count.
  ASSERT_TRUE(load("[Intl File 4.0]\nLanguage=X\nCharset=204\nFont=Nowhere Sans\n"));
  EXPECT_EQ(LanguageState().Charset, 204);
  EXPECT_EQ(LanguageState().FontName, QStringLiteral("Nowhere Sans"));
}

TEST_F(LanguageTest, OneWindowGetsOnlyItsOwnTextsButTheStringsAlways)
{
  // Both windows have controls of the same names, so only the section can tell their texts apart.
  const TSample first = MakeSample(QStringLiteral("dlgFirst"));
  const TSample second = MakeSample(QStringLiteral("dlgSecond"));
  // Without a file loaded a window keeps its own texts.
  ApplyLanguage(first.Window.get());
  EXPECT_EQ(first.Button->text(), QStringLiteral("&Start"));

  // The lines are put in place without a load, so no window changes until ApplyLanguage is called.
  LanguageState().Lines = {QStringLiteral("[dlgFirst]"),  QStringLiteral("btnStart.Caption=Eins"),
                           QStringLiteral("[dlgSecond]"), QStringLiteral("btnStart.Caption=Zwei"),
                           QStringLiteral("[Strings]"),   QStringLiteral("Null")};
  // Given one window, the call leaves the other alone but still refreshes the message rows, which
  // belong to no window.
  ApplyLanguage(second.Window.get());
  EXPECT_EQ(first.Button->text(), QStringLiteral("&Start"));
  EXPECT_EQ(second.Button->text(), QStringLiteral("Zwei"));
  EXPECT_EQ(MessageString(0), QStringLiteral("Null"));
  // Without an argument the call covers all open windows.
  ApplyLanguage();
  EXPECT_EQ(first.Button->text(), QStringLiteral("Eins"));
}

TEST_F(LanguageTest, TemplateHoldsTheTranslatableTextsAndIsTheSameWrittenTwice)
{
  const TSample sample = MakeSample(QStringLiteral("dlgSample"));
  // An exception can name the window title (nothing after the dot), a whole control with its
  // items, or one property of a control.
  const QStringList exceptions = {QStringLiteral("dlgSample."),
                                  QStringLiteral("dlgSample.cbChoice"),
                                  QStringLiteral("dlgSample.lbInfo.Hint")};
  const QString first = m_folder.filePath(QStringLiteral("first.int"));
  const QString second = m_folder.filePath(QStringLiteral("second.int"));
  QString error;
  ASSERT_TRUE(WriteLanguageTemplate(first, {sample.Window.get()}, exceptions, &error));
  ASSERT_TRUE(WriteLanguageTemplate(second, {sample.Window.get()}, exceptions, &error));
  QFile a(first);
  QFile b(second);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  const QByteArray text = a.readAll();
  EXPECT_EQ(text, b.readAll());
  // The exceptions left out the title, so the section starts with the label's text and no Caption
  // line comes before it.
  EXPECT_TRUE(text.startsWith(
      "[Intl File 4.0]\r\nLanguage=English\r\nCharset=1\r\nFont=Tahoma\r\nFormat=UTF8\r\n\r\n"
      "[dlgSample]\r\n\r\nlbInfo.Caption=Line one||line two\r\n"
      "btnStart.Caption=&Start\r\n"))
      << text.left(300).toStdString();
  EXPECT_TRUE(text.contains("lvList.6=Subject\r\n"));
  EXPECT_FALSE(text.contains("lvList.0="));   // the mark column has no title
  EXPECT_FALSE(text.contains("lbInfo.Hint")); // left out by the exceptions
  EXPECT_FALSE(text.contains("cbChoice"));    // left out by the exceptions
  EXPECT_FALSE(text.contains("lblCount"));    // data, not words
  EXPECT_TRUE(text.contains("\r\n\r\n[Strings]\r\nYou do not have mailboxes"));
  EXPECT_TRUE(text.endsWith("Select Destination Directory\r\n"));
  // A folder that does not exist makes the writer return false.
  EXPECT_FALSE(WriteLanguageTemplate(m_folder.filePath(QStringLiteral("no/such/folder/x.int")),
                                     {sample.Window.get()}, exceptions, &error));
}

// The checked-in English file is the template of today's windows. After changing a window's
// texts, write it again with VANTREL_UPDATE_TEMPLATE=1 set for this test.
TEST_F(LanguageTest, CheckedInEnglishFileIsTheTemplateOfEveryWindow)
{
  // Declared outside the block, so the folder outlives the engine that works in it.
  QTemporaryDir data;
  {
    TCheckEngine engine(data.path() + QLatin1Char('/'), TCheckEngine::TUse::Window);
    // Made after the engine and so destroyed before it.
    TMainForm form(engine, {QStringLiteral("vantrel")});
    const QString written = m_folder.filePath(QStringLiteral("vt_en.int"));
    QString error;
    ASSERT_TRUE(WriteTemplateOfEveryWindow(engine, &form, written, &error));
    const QString checkedIn = QDir(TestEnvironment::sourceFolder()).filePath("lang/vt_en.int");
    if (qEnvironmentVariableIsSet("VANTREL_UPDATE_TEMPLATE")) {
      // QFile::copy does not overwrite, so the old file has to go first.
      QFile::remove(checkedIn);
      ASSERT_TRUE(QFile::copy(written, checkedIn));
    }
    QFile fresh(written);
    QFile stored(checkedIn);
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly) && stored.open(QIODevice::ReadOnly));
    // Compared byte for byte, so a difference in line ends or in the order of keys fails as well.
    EXPECT_EQ(fresh.readAll(), stored.readAll())
        << "lang/vt_en.int is out of date: run this test with VANTREL_UPDATE_TEMPLATE=1";
  }
}

} // namespace
