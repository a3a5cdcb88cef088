#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The Log page of the lower panel: one line per protocol exchange or engine event, in the
// order they happen. The window shows the lines as they come; tests and the headless check
// read them back. It keeps the most recent lines only, so a long session cannot grow it
// without bound.
class LogPage : public QObject
{
  Q_OBJECT
public:
  static LogPage &instance();

  void add(const QString &line);
  QStringList lines() const { return m_lines; }
  void clear();

  static constexpr int kMaxLines = 20000;

Q_SIGNALS:
  void lineAdded(const QString &line);

private:
  LogPage() = default;
  QStringList m_lines;
};

// Shorthand for LogPage::instance().add(line).
void LogLine(const QString &line);
