/*
 * Runs the synchronisation window against an address book written for the test and compares the
 * progress it reports with the white list stored afterwards. Each test writes the book first,
 * creates the window, connects to the engine's progress signal and only then shows the window,
 * which starts the work. The window deletes itself at the end, so a QPointer turning null marks
 * completion.
 */
#include "ui/sync/TdlgSynchronize.h"
#include "engine/core/EngineFixture.h"
#include "ui/WindowShot.h"

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The synchronisation window over a book of `count` contacts.
class TdlgSynchronizeTest : public ::testing::Test, public EngineFixture
{
protected:
  // Every contact gets its own address, p0, p1 and so on, so the white list should grow by one per
  // contact. The registry entry points the engine to the book.
  void WriteBook(int count)
  {
    QByteArray text;
    for (int i = 0; i < count; ++i)
      text += "BEGIN:VCARD\nVERSION:4.0\nFN:P" + QByteArray::number(i) + "\nEMAIL:p" +
              QByteArray::number(i) + "@example.org\nEND:VCARD\n";
    QFile file(book.filePath(QStringLiteral("book.vcf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    Registry registry;
    registry.writeString(QStringLiteral("AddressBookFile"), file.fileName());
    ASSERT_TRUE(registry.sync());
  }

  // Opens the tables anew from the data folder, so the count comes from what was stored.
  int WhiteListSize()
  {
    TTables tables(dataFolder.path() + QLatin1Char('/'));
    EXPECT_TRUE(tables.AttachTables());
    return int(tables.ListEntries(TAddressList::WhiteList).size());
  }

  QTemporaryDir book;
};

TEST_F(TdlgSynchronizeTest, ShowingStartsTheWorkAndTheWindowClosesItselfAtTheEnd)
{
  WriteBook(40);
  QPointer<TdlgSynchronize> dialog = new TdlgSynchronize(*engine, false);
  auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("pbProgress"));
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(engine->AddressBookSyncRunning()) << "the work starts when the window shows";
  QList<QPair<int, int>> shown; // (value, maximum) after each step
  // Qt calls slots in the order they were connected. Expecting 1 of 40 at the first step relies on
  // the window having updated the bar before this lambda reads it.
  QObject::connect(engine.get(), &TCheckEngine::AddressBookSyncProgress, bar, [&] {
    shown.append({bar->value(), bar->maximum()});
    if (shown.size() == 25)
      SaveWindowShot(dialog, QStringLiteral("addrbook-3-synchronize.png"));
  });
  dialog->show();
  EXPECT_TRUE(engine->AddressBookSyncRunning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kWaitMs));
  ASSERT_EQ(shown.size(), 40);
  EXPECT_EQ(shown.first(), qMakePair(1, 40));
  EXPECT_EQ(shown.last(), qMakePair(40, 40));
  EXPECT_EQ(WhiteListSize(), 40);
}

TEST_F(TdlgSynchronizeTest, CancelStopsTheWorkAndTheWindowWaitsForItsEnd)
{
  constexpr int kContacts = 20000;
  WriteBook(kContacts);
  QPointer<TdlgSynchronize> dialog = new TdlgSynchronize(*engine, false);
  auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"));
  ASSERT_NE(cancel, nullptr);
  int lastDone = 0;
  QObject::connect(engine.get(), &TCheckEngine::AddressBookSyncProgress, cancel, [&](int done) {
    lastDone = done;
    if (done == 1)
      cancel->click();
  });
  dialog->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kWaitMs));
  EXPECT_LT(lastDone, kContacts);
  // Contacts handled before the stop stay in the list; cancelling does not take them back.
  EXPECT_EQ(WhiteListSize(), lastDone);
}

} // namespace
