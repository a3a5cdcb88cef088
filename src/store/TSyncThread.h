#pragma once

#include "app/AddressBook.h"

#include <QThread>

#include <atomic>

// Copies the contacts of the address book into the White List on a thread of its own, with
// its own connection to the tables: the window, the checks and the rules go on using the
// list meanwhile. An address the White List holds already, under any name and in any letter
// case, is left alone; entries are only added, never changed or removed. Each entry is
// committed as it is added, so a synchronisation that is cancelled keeps what it added.
class TSyncThread : public QThread
{
  Q_OBJECT
public:
  enum class TResult {
    Running,     // not ended yet
    Done,        // every contact was looked at
    Cancelled,   // stopped by requestInterruption() before the end
    NoAddresses, // the book was read and holds no e-mail address
    Failed,      // the book or the tables could not be opened; Error() says why
  };

  // applicationDataFolder: the folder whose "Data" holds the tables (already made by the
  // main connection). bookPath: a .vcf file or a folder of them.
  TSyncThread(const QString &applicationDataFolder, const QString &bookPath,
              QObject *parent = nullptr);
  ~TSyncThread() override;

  // Valid once finished() has been emitted.
  TResult Result() const { return m_result.load(); }
  int Added() const { return m_added.load(); }
  QString Error() const { return m_error; }

Q_SIGNALS:
  // After each contact: how many have been looked at, of how many in all.
  void Progress(int done, int total);
  // A line of the book that was skipped, or another event for the Log page.
  void LogText(const QString &line);

protected:
  void run() override;

private:
  QString m_applicationDataFolder;
  QString m_bookPath;
  std::atomic<TResult> m_result{TResult::Running};
  std::atomic<int> m_added{0};
  QString m_error; // written by the worker before it ends, read after
};
