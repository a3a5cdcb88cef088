#include "platform/LogPage.h"

LogPage &LogPage::instance()
{
  static LogPage page;
  return page;
}

void LogPage::add(const QString &line)
{
  if (m_lines.size() >= kMaxLines)
    m_lines.remove(0, m_lines.size() - kMaxLines + 1);
  m_lines.append(line);
  Q_EMIT lineAdded(line);
}

void LogPage::clear() { m_lines.clear(); }

void LogLine(const QString &line) { LogPage::instance().add(line); }
