#pragma once

#include <QString>
#include <QStringList>

#include <utility>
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
  // Keyword numbers grouped by bucket: the numbers of bucket b are Numbers[Start[b]] up to
  // Numbers[Start[b + 1]], in list order. Empty when no keyword falls into this table.
  struct Buckets {
    std::vector<qint32> Start;
    std::vector<qint32> Numbers;
    quint32 Shift = 0;
  };

  explicit TKeywordMatcher(QStringList lowered);
  void buildIndex();
  static void fill(Buckets &buckets, const std::vector<std::pair<quint32, qint32>> &keyed,
                   int bits);
  static quint32 bucketOf(const Buckets &buckets, quint32 key);
  bool occursAt(int keyword, const char16_t *text, qsizetype room) const;

  QString m_source;
  QStringList m_keywords;
  bool m_hasEmpty = false;
  // The keywords again, end to end in one buffer, for the comparisons of the scan.
  std::vector<char16_t> m_text;
  std::vector<quint32> m_start;
  // Keywords of one character by that character, the others by their first two: one look at
  // a bucket per position of the subject, however long the list is.
  Buckets m_single;
  Buckets m_pairs;
};
