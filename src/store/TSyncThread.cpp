/*
 * Reads the address book, opens its own tables connection and offers each contact to the White
 * List in turn, leaving the outcome in m_result.
 */
#include "store/TSyncThread.h"

#include "store/TTables.h"

TSyncThread::TSyncThread(const QString &applicationDataFolder, const QString &bookPath,
                         QObject *parent)
    : QThread(parent), m_applicationDataFolder(applicationDataFolder), m_bookPath(bookPath)
{
}

TSyncThread::~TSyncThread()
{
  // A running QThread must not be destroyed, so the destructor asks for a stop and waits.
  requestInterruption();
  wait();
}

void TSyncThread::run()
{
  const TAddressBookReading book = ReadAddressBook(m_bookPath);
  for (const QString &line : book.SkippedLines)
    Q_EMIT LogText(QStringLiteral("Address book: skipped %1").arg(line));
  if (!book.Error.isEmpty()) {
    m_error = book.Error;
    m_result = TResult::Failed;
    return;
  }
  if (book.Contacts.isEmpty()) {
    m_result = TResult::NoAddresses;
    return;
  }
  // Created inside run() because a Qt SQL connection belongs to the thread that made it.
  TTables tables(m_applicationDataFolder);
  if (!tables.AttachTables()) {
    m_error = QStringLiteral("The White List could not be opened.");
    m_result = TResult::Failed;
    return;
  }
  const int total = int(book.Contacts.size());
  for (int done = 0; done < total; ++done) {
    const TAddressBookContact &contact = book.Contacts.at(done);
    if (tables.AppendEntryIfNoEmail(TAddressList::WhiteList, contact.Name, contact.Email))
      ++m_added;
    Q_EMIT Progress(done + 1, total);
    // A request noticed after the last contact still ends as Done, as nothing was left out.
    if (isInterruptionRequested() && done + 1 < total) {
      tables.CloseTables();
      m_result = TResult::Cancelled;
      return;
    }
  }
  tables.CloseTables();
  m_result = TResult::Done;
}
