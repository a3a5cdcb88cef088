#pragma once

#include <QString>
#include <QStringList>

// The numbered texts that code puts together at run time (message boxes, session status,
// rule descriptions, preview markers, status-bar labels, installer texts, toolbar wording).
// Row numbers are fixed: language files replace rows by position.
//
// Inside a row, "|" stands for a line break and "%1" to "%3" are filled by plain replacement,
// so a translation may put them in any order.
class TMessageStrings
{
public:
  // Number of rows the built-in table holds (0 to 134).
  static constexpr int kDefaultRowCount = 135;

  // Replaces every row by the built-in English rows.
  void fillFromDefaults();
  bool isEmpty() const { return m_rows.isEmpty(); }
  int count() const { return int(m_rows.size()); }
  // The text of a row; empty for a row that does not exist.
  QString row(int index) const;
  // All rows joined by CR LF.
  QString text() const;
  // Replaces row index, or appends a row when index equals count(). Returns false (and
  // changes nothing) for any other index.
  bool put(int index, const QString &text);
  void clear() { m_rows.clear(); }

private:
  QStringList m_rows;
};

// The built-in rows joined by CR LF, no line break after the last row.
QString DefaultMessageText();

// The process-wide table. It starts empty; MessageString() fills it on first use.
TMessageStrings &MessageStrings();

// The row's text from the process-wide table, filled from the defaults when still empty;
// empty for a row that does not exist.
QString MessageString(int row);

// A row with "|" turned into line breaks, ready to show in a message box or a text pane.
QString MessageStringLines(int row);
