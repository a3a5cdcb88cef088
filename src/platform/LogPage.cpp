#include "platform/LogPage.h"

#include <QThread>

LogPage &LogPage::instance()
{
  static LogPage page;
  return page;
}

void LogPage::add(const QString &line)
{
  // Drop the oldest lines a thousand at a time, so a full page does not move every line on
  // each new one.
  if (m_lines.size() >= kMaxLines)
    m_lines.remove(0, m_lines.size() - kMaxLines + 1000);
  m_lines.append(line);
  Q_EMIT lineAdded(line);
}

void LogPage::clear()
{
  m_lines.clear();
}

void LogLine(const QString &line)
{
  LogPage &page = LogPage::instance();
  // A worker thread (the address book synchronisation, its tables) hands its lines to the
  // page's own thread, which owns the list and its listeners.
  if (QThread::currentThread() != page.thread()) {
    QMetaObject::invokeMethod(&page, [line] { LogPage::instance().add(line); });
    return;
  }
  page.add(line);
}
