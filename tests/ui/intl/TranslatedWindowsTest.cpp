/*
 * Checks that translations reach the program's real windows, both when a language is loaded and
 * when the user switches it in the options. The first test loads a language file, writes the texts
 * of every window out again and compares the two files key by key. The second copies language
 * files beside the test program, picks German in the options dialog and watches open windows
 * change. Both alter the shared language state and the stored settings, so these are reset before
 * and after.
 */
#include "app/Settings.h"
#include "engine/core/TCheckEngine.h"
#include "intl/LanguageFile.h"
#include "intl/MessageStrings.h"
#include "platform/Registry.h"
#include "ui/TMainForm.h"
#include "ui/intl/EveryWindow.h"
#include "ui/intl/Language.h"
#include "ui/options/TdlgOptions.h"
#include "ui/rules/TdlgRules.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ForgetLanguage.h"

#include "../WindowShot.h"
#include "support/TestEnvironment.h"

namespace
{

// "section/key" to value, for the window sections of a language file.
QHash<QString, QString> WindowKeys(const QString &path)
{
  // If a key occurs twice in a section, the later value replaces the earlier one.
  QHash<QString, QString> keys;
  QStringList lines;
  // A file that cannot be read is reported here, and the function goes on with the lines it has.
  EXPECT_TRUE(ReadLanguageFile(path, lines)) << path.toStdString();
  QString section;
  for (const QString &line : std::as_const(lines)) {
    if (line.startsWith(QLatin1Char('['))) {
      // In "[dlgRules]" the closing bracket is at 9, so 8 characters are taken from position 1:
      // dlgRules.
      section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1);
      continue;
    }
    // Only the first equals sign divides the line, so a value may contain more of them. A line
    // with none, or with nothing before it, is left out by the test below.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (!section.isEmpty() && !section.startsWith(QStringLiteral("Intl File")) &&
        section != QStringLiteral("Strings") && equals > 0)
      keys.insert(section + QLatin1Char('/') + line.left(equals), line.mid(equals + 1));
  }
  return keys;
}

class TranslatedWindowsTest : public testing::TestWithParam<const char *>
{
protected:
  void SetUp() override { ForgetLanguage(); }
  void TearDown() override { ForgetLanguage(); }
};

// Every window made after a language was loaded speaks it: written out again, each text is
// the translation (list box items excepted: they are the program's data once it runs). With
// VANTREL_SCREENSHOTS set, the main window, the rules dialog and the options dialog are saved.
TEST_P(TranslatedWindowsTest, EveryWindowShowsTheTranslation)
{
  const QString code = QLatin1String(GetParam());
  const QString file = QDir(TestEnvironment::sourceFolder())
                           .filePath(QStringLiteral("lang/vt_") + code + QStringLiteral(".int"));
  // Arranges for windows made from now on to be translated as they appear. The template writer and
  // the dialogs further down depend on it.
  ApplyLanguageToNewWindows();
  {
    Registry registry;
    registry.writeString(QStringLiteral("CurrentLanguage"),
                         QStringLiteral("vt_") + code + QStringLiteral(".int"));
    registry.sync();
  }
  QTemporaryDir data;
  TCheckEngine engine(data.path() + QLatin1Char('/'), TCheckEngine::TUse::Window);
  TMainForm form(engine, {QStringLiteral("vantrel")});
  // The main window exists already, so here it is the load that translates it.
  ASSERT_TRUE(LoadLanguageFile(file));
  form.resize(1100, 640);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Shows that the message rows are no longer English before the longer comparison starts.
  EXPECT_NE(MessageString(msgConfirmation), QStringLiteral("Confirmation"));

  QTemporaryDir out;
  const QString written = out.filePath(QStringLiteral("again.int"));
  QString error;
  ASSERT_TRUE(WriteTemplateOfEveryWindow(engine, &form, written, &error));
  const QHash<QString, QString> translation = WindowKeys(file);
  const QHash<QString, QString> again = WindowKeys(written);
  // Without this, an empty result would let the loop below pass without comparing anything.
  ASSERT_FALSE(again.isEmpty());
  // Collected by object name alone, without the window, so a control of the same name elsewhere is
  // excepted too.
  QSet<QString> listBoxes;
  for (QWidget *widget : QApplication::allWidgets())
    if (qobject_cast<QListWidget *>(widget))
      listBoxes.insert(widget->objectName());
  for (auto it = again.cbegin(); it != again.cend(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    // A text that the program has but the translation lacks stops the test and names the key.
    ASSERT_TRUE(translation.contains(it.key()));
    // Takes the control's name out of the key: "dlgOptions/cbLanguage.3" gives "cbLanguage".
    const QString control = it.key().section(QLatin1Char('/'), 1).section(QLatin1Char('.'), 0, 0);
    if (listBoxes.contains(control))
      continue;
    EXPECT_EQ(it.value(), translation.value(it.key()));
  }

  SaveWindowShot(&form, QStringLiteral("lang-%1-1-main.png").arg(code));
  TdlgRules rules(engine, TRuleDialogHooks(), &form);
  rules.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rules));
  SaveWindowShot(&rules, QStringLiteral("lang-%1-2-rules.png").arg(code));
  rules.close();
  TdlgOptions options(engine, &form);
  options.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
  // Pages count from 0, while the picture names count from 1.
  for (int page = 0; page < 3; ++page) {
    options.ShowPage(page);
    SaveWindowShot(&options, QStringLiteral("lang-%1-3-options-%2.png").arg(code).arg(page + 1));
  }
  options.close();
  form.hide();
}

// The whole test runs once for each of these codes, which are also part of the file names.
INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindowsTest, testing::Values("de", "ru"));

// Picking a language in the options changes the open windows at once, and the texts the main
// window makes from the message rows once the dialog closes, even when it is cancelled.
TEST(LanguageChoice, OptionsSwitchTheRunningProgram)
{
  ForgetLanguage();
  ApplyLanguageToNewWindows();
  // The options list the language files beside the program.
  const QDir program(QCoreApplication::applicationDirPath());
  const QStringList files = {QStringLiteral("vt_en.int"), QStringLiteral("vt_de.int")};
  for (const QString &file : files) {
    // QFile::copy does not overwrite, so a file left by an interrupted run has to be removed
    // first.
    QFile::remove(program.filePath(file));
    ASSERT_TRUE(QFile::copy(QDir(TestEnvironment::sourceFolder()).filePath("lang/" + file),
                            program.filePath(file)));
  }
  {
    // Everything in this block is destroyed before the language files are removed and the language
    // is reset.
    QTemporaryDir data;
    TCheckEngine engine(data.path() + QLatin1Char('/'), TCheckEngine::TUse::Window);
    TMainForm form(engine, {QStringLiteral("vantrel")});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *check = form.findChild<QAction *>(QStringLiteral("tbCheck"));
    auto *connections = form.findChild<QLabel *>(QStringLiteral("sbMainConnections"));
    ASSERT_TRUE(check && connections);
    // Confirms the English starting point, so the German text below is proof of a change.
    EXPECT_EQ(check->text(), QStringLiteral("Check"));

    // Returns with the dialog still open, so the test can work in it.
    form.OpenOptions(TdlgOptions::pgInterface);
    auto *options = form.findChild<TdlgOptions *>();
    ASSERT_TRUE(options);
    auto *languages = options->findChild<QComboBox *>(QStringLiteral("cbLanguage"));
    ASSERT_TRUE(languages);
    // Looked up by file name; a missing entry gives -1, which the next check catches.
    const int german = languages->findData(QStringLiteral("vt_de.int"));
    ASSERT_GE(german, 0);
    EXPECT_EQ(languages->itemText(german), QStringLiteral("German (Deutsch)"));
    // Changing the selection is enough; OK is not pressed before the checks below.
    languages->setCurrentIndex(german);
    EXPECT_EQ(Settings().CurrentLanguage, QStringLiteral("vt_de.int"));
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Programmoptionen"));
    EXPECT_EQ(check->text(), QStringLiteral("Prüfen"));
    // Cancelling does not take the language back.
    options->reject();
    // Lets the main window finish the work that follows the closing, in which it makes its status
    // texts again from the message rows.
    QCoreApplication::processEvents();
    EXPECT_TRUE(connections->text().startsWith(QStringLiteral("Verbindungen:")))
        << connections->text().toStdString();
    form.hide();
  }
  // Cleared away so that later tests do not find these languages beside the program.
  for (const QString &file : files)
    QFile::remove(program.filePath(file));
  ForgetLanguage();
}

} // namespace
