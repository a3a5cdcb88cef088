#include "ui/TMainForm.h"

#include "app/Settings.h"
#include "engine/core/TCheckEngine.h"
#include "platform/LogPage.h"
#include "platform/Registry.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

namespace
{

class TMainFormTest : public testing::Test
{
protected:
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
    m_engines.push_back(std::make_unique<TCheckEngine>(m_data.path() + QLatin1Char('/'),
                                                       TCheckEngine::TUse::Window));
    return *m_engines.back();
  }

private:
  QTemporaryDir m_data;
  std::vector<std::unique_ptr<TCheckEngine>> m_engines;
};

TEST_F(TMainFormTest, FirstStartShowsTheLayoutAndWritesTheTitle)
{
  TCheckEngine &engine = Engine();
  TMainForm form(engine, {QStringLiteral("vantrel")});
  form.showAtStart();
  const QString caption = QStringLiteral("Holmvane Vantrel %1.%2")
                              .arg(VANTREL_VERSION_MAJOR)
                              .arg(VANTREL_VERSION_MINOR);
  EXPECT_EQ(form.windowTitle(), caption);
  EXPECT_EQ(form.trayIcon()->toolTip(), caption);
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
  auto *messages = form.findChild<QTreeView *>(QStringLiteral("lvMessageList"));
  EXPECT_EQ(messages->model(), engine.MessageModel());
  EXPECT_EQ(messages->header()->count(), TMainForm::kMessageColumnCount);
  EXPECT_EQ(form.findChild<QTreeView *>(QStringLiteral("lvProgress"))->model(),
            engine.ProgressModel());
  EXPECT_NE(form.findChild<QToolBar *>(QStringLiteral("Toolbar")), nullptr);
  EXPECT_EQ(form.bottomPanelHeight(), kMinimumBottomPanelHeight);
}

TEST_F(TMainFormTest, LayoutSavedAtCloseComesBackAtTheNextStart)
{
  {
    Registry registry;
    registry.writeNumber(QStringLiteral("ShowLog"), 1);
    registry.sync();
  }
  QList<int> order;
  {
    TMainForm form(Engine(), {QStringLiteral("vantrel")});
    form.setGeometry(30, 40, 800, 640);
    form.showAtStart();
    QHeaderView *header = form.findChild<QTreeView *>(QStringLiteral("lvMessageList"))->header();
    header->moveSection(6, 1);
    header->resizeSection(4, 210);
    auto *splitter = form.findChild<QSplitter *>(QStringLiteral("splMain"));
    const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
    splitter->setSizes({total - 250, 250});
    form.close();
  }
  EXPECT_EQ(Registry().readNumber(QStringLiteral("Width")), 800);
  EXPECT_EQ(Registry().readNumber(QStringLiteral("BottomPanelHeight")), 250);

  TMainForm form(Engine(), {QStringLiteral("vantrel")});
  form.showAtStart();
  EXPECT_EQ(form.geometry().size(), QSize(800, 640));
  QHeaderView *header = form.findChild<QTreeView *>(QStringLiteral("lvMessageList"))->header();
  EXPECT_EQ(header->logicalIndex(1), 6);
  EXPECT_EQ(header->sectionSize(4), 210);
  EXPECT_EQ(form.bottomPanelHeight(), 250);
  EXPECT_TRUE(form.findChild<QTabWidget *>(QStringLiteral("pgMain"))->isTabVisible(2));
}

TEST_F(TMainFormTest, StoredLowBottomPanelOpensAtTheMinimum)
{
  Registry().writeNumber(QStringLiteral("BottomPanelHeight"), 100);
  TMainForm form(Engine(), {QStringLiteral("vantrel")});
  form.resize(800, 600);
  form.showAtStart();
  EXPECT_EQ(form.bottomPanelHeight(), kMinimumBottomPanelHeight);
}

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
  LogLine(QStringLiteral("before the window"));
  TMainForm form(Engine(), {QStringLiteral("vantrel")});
  LogLine(QStringLiteral("mail: > STAT"));
  const QString text = form.findChild<QPlainTextEdit *>(QStringLiteral("mLog"))->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("before the window\n")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("mail: > STAT")));
}

} // namespace
