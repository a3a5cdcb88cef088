#include "rules/NormalizeKeywords.h"

#include "rules/TCondition.h"
#include "rules/TKeywordMatcher.h"

#include <QCollator>

#include <algorithm>

void NormalizeKeywords(TCondition &condition)
{
  // Making a collator loads the locale's tables; every condition of every rule file comes
  // through here at start-up, so one is made once.
  static const QCollator collator = [] {
    QCollator made;
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  QStringList lines = TKeywordMatcher::SplitLines(condition.Substrings);
  std::stable_sort(lines.begin(), lines.end(),
                   [](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
  QString text = lines.join(QStringLiteral("\r\n"));
  while (text.endsWith(u'\r') || text.endsWith(u'\n'))
    text.chop(1);
  condition.Substrings = text;
}
