#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// The keywords of a Subject condition, lower-cased and indexed by their first two
// characters, so that a subject is searched in one pass however long the list is.
//
// The results are those of the plain search: FirstFound gives the keyword that starts
// earliest in the subject (the earlier keyword in the list at the same position), AllFound
// tells whether every keyword occurs somewhere. An empty keyword line is never found.
class TKeywordMatcher
{
public:
  // Keywords are the lines of substrings (CR LF, LF or CR between lines; a final line break
  // adds no line), each lower-cased with the current locale.
  explicit TKeywordMatcher(const QString &substrings);

  const QString &Source() const { return m_source; }
  const QStringList &Lowered() const { return m_keywords; }
  int Count() const { return int(m_keywords.size()); }

  // A matcher over the last count keywords only (all of them when count is larger).
  TKeywordMatcher Last(int count) const;

  // lowerSubject must be lower-cased the same way as the keywords. -1 when none is found.
  int FirstFound(QStringView lowerSubject) const;
  bool AllFound(QStringView lowerSubject) const;

  static QStringList SplitLines(const QString &text);

private:
  explicit TKeywordMatcher(QStringList lowered);
  void buildIndex();
  bool occursAt(int keyword, QStringView subject, qsizetype pos) const;
  static quint32 pairKey(QChar first, QChar second);
  bool maybePair(quint32 key) const;

  QString m_source;
  QStringList m_keywords;
  bool m_hasEmpty = false;
  // Keywords of one character, and the others by their first two, in list order.
  QHash<char16_t, std::vector<int>> m_single;
  QHash<quint32, std::vector<int>> m_pairs;
  // A quick "no keyword starts with these two characters" test before the hash look-up.
  std::vector<quint64> m_pairFilter;
};
