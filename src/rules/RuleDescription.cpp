/*
 * Writes a rule's conditions as rich text and works out which character ranges of the shown text
 * are links. DrawRuleDescription refreshes each working copy's texts, has DescribeCondition fill
 * in its template, and shifts the line's ranges to their place in the whole text. Drawing also
 * stores an excerpt in each copy, and ResolveClick compares clicked text with those excerpts, so
 * it needs the same conditions after they were drawn. KeywordSentence fills the same templates but
 * returns plain text without escapes.
 */
#include "rules/RuleDescription.h"

#include "intl/MessageStrings.h"
#include "rules/TCondition.h"
#include "rules/TKeywordMatcher.h"

#include <QStringList>

namespace
{

const QByteArray kHeader =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset238 "
    "Tahoma;}{\\f1\\fswiss\\fcharset204{\\*\\fname "
    "Tahoma;}Tahoma;}}\\viewkind4\\uc1\\pard\\f0\\fs16 ";
const QString kPar = QStringLiteral("\\par");
const QString kArgument = QStringLiteral("%1");

// A Subject condition lists at most this many keywords before "(...and N more)".
constexpr int kMaxShownLines = 10;
// Compared with the number of line breaks, not lines: 15 breaks still show everything, 16 cut the
// list to kMaxShownLines.
constexpr int kMostLinesShownInFull = 15;
constexpr int kExcerptLength = 50;

// A line under construction that remembers which characters came from the user's value:
// their backslashes are text, while the language texts' backslashes are control words.
class TMarkedLine
{
public:
  explicit TMarkedLine(const QString &text) : m_text(text), m_fromValue(text.size(), false) {}

  const QString &Text() const { return m_text; }
  int IndexOf(const QString &what) const { return int(m_text.indexOf(what)); }

  // Text and marks change together and stay equally long, so Escaped can look up the mark of any
  // character by its index.
  void Replace(int at, int length, const QString &with, bool fromValue)
  {
    m_text.replace(at, length, with);
    m_fromValue.remove(at, length);
    m_fromValue.insert(at, with.size(), fromValue);
  }
  void Append(const QString &text) { Replace(int(m_text.size()), 0, text, false); }

  QString Escaped() const
  {
    QString escaped;
    escaped.reserve(m_text.size() + 8);
    for (qsizetype i = 0; i < m_text.size(); ++i) {
      const QChar c = m_text.at(i);
      // Braces are escaped wherever they come from, a backslash only when it is the user's: the
      // template's \par stays a control word, while a typed C:\new becomes C:\\new.
      if (c == u'{' || c == u'}' || (c == u'\\' && m_fromValue.at(i)))
        escaped += u'\\';
      escaped += c;
    }
    return escaped;
  }

private:
  QString m_text;
  QList<bool> m_fromValue;
};

QStringList ValueLines(const QString &value)
{
  return TKeywordMatcher::SplitLines(value);
}

} // namespace

TDescriptionTexts TDescriptionTexts::FromMessageStrings()
{
  TDescriptionTexts texts;
  // The three arrays share the condition type as index. Types 3 and 4 have the same template and
  // placeholder and differ in their caption and, through Verb, in their verb phrase.
  const int captions[5] = {msgFromContainsPeople, msgToContainsPeople, msgSubjectContainsWords,
                           msgSizeMoreThan, msgSizeLessThan};
  const int templates[5] = {msgDescribeFrom, msgDescribeTo, msgDescribeSubject, msgDescribeSize,
                            msgDescribeSize};
  const int placeholders[5] = {msgPeople, msgPeople, msgSpecificWords, msgSize, msgSize};
  for (int type = 0; type < 5; ++type) {
    texts.Captions[type] = MessageString(captions[type]);
    texts.Templates[type] = MessageString(templates[type]);
    texts.Placeholders[type] = MessageString(placeholders[type]);
  }
  texts.Contains = MessageString(msgContains);
  texts.DoesNotContain = MessageString(msgDoesNotContain);
  texts.MoreThan = MessageString(msgMoreThan);
  texts.LessThan = MessageString(msgLessThan);
  texts.And = MessageString(msgAnd);
  texts.Or = MessageString(msgOr);
  texts.Actions[0] = MessageString(msgHighlightGood);
  texts.Actions[1] = MessageString(msgHighlightBad);
  texts.Actions[2] = MessageString(msgHighlightBadAndMark);
  texts.MoreItems = MessageString(msgMoreItems);
  return texts;
}

QString TDescriptionTexts::Verb(int condType, quint8 contains) const
{
  switch (condType) {
  case 3:
    return MoreThan;
  case 4:
    return LessThan;
  default:
    return contains != 0 ? Contains : DoesNotContain;
  }
}

// Template, Placeholder and Verb stay empty until RefreshTexts. Source points at the rule's own
// condition, which must outlive the copy because DescribeCondition writes the excerpt through it.
TDispCondition TDispCondition::From(TCondition &condition)
{
  TDispCondition copy;
  copy.CondType = condition.CondType;
  copy.Value = condition.Substrings;
  copy.Size = condition.Size;
  copy.UseList = condition.UseList;
  copy.bContains = condition.bContains;
  copy.bAnyone = condition.bAnyone;
  copy.NewCount = condition.NewCount;
  copy.Source = &condition;
  return copy;
}

TDispCondition TDispCondition::OfType(qint32 condType)
{
  TDispCondition condition;
  condition.CondType = condType;
  return condition;
}

void TDispCondition::CopyTo(TCondition &condition) const
{
  condition.CondType = CondType;
  condition.Substrings = Value;
  condition.Size = Size;
  condition.UseList = UseList;
  condition.bContains = bContains;
  condition.bAnyone = bAnyone;
  condition.NewCount = NewCount;
}

void TDispCondition::RefreshTexts(const TDescriptionTexts &texts)
{
  // A type outside 0..4 takes the texts of the nearest end, which keeps the array index in range;
  // CondType itself is not changed.
  const int type = qBound(0, int(CondType), 4);
  Template = texts.Templates[type];
  Placeholder = texts.Placeholders[type];
  Verb = texts.Verb(type, bContains);
}

TConditionLine DescribeCondition(TDispCondition &condition, bool isFirst, quint8 andOperation,
                                 const TDescriptionTexts &texts)
{
  TConditionLine result;
  TMarkedLine line(condition.Template);
  // The template's own %1, the place of the conjunction, has to go before the verb is put in: the
  // verb phrase brings another %1 for the value, and IndexOf finds the first one.
  const int argument = line.IndexOf(kArgument);
  if (argument >= 0) {
    if (isFirst) {
      line.Replace(argument, 2, QString(), false);
    } else {
      const QString conjunction = texts.Conjunction(andOperation);
      line.Replace(argument, 2, QStringLiteral(" %1 "), false);
      // The spaces around the conjunction are outside the link: with %1 at position 0 and "and" as
      // the word, the range is start 1, length 3.
      result.Conjunction = {argument + 1, int(conjunction.size())};
      line.Replace(argument + 1, 2, conjunction, false);
    }
  }
  const int verbAt = line.IndexOf(QStringLiteral("%2"));
  if (verbAt >= 0) {
    result.Value.Start = verbAt;
    line.Replace(verbAt, 2, condition.Verb, false);
  }

  QString more;
  const int valueAt = line.IndexOf(kArgument);
  if (condition.Value.trimmed().isEmpty()) {
    if (valueAt >= 0)
      line.Replace(valueAt, 2, condition.Placeholder, false);
    // The verb's size still counts its two-character %1, which here stands for the paragraph
    // break. "contains %1" with a six-letter placeholder gives 17: 15 characters shown and 2 for
    // the break.
    result.Value.Length = int(condition.Placeholder.size() + condition.Verb.size());
  } else {
    QString shown = condition.Value;
    if (condition.CondType == 2) {
      const int breaks = int(condition.Value.count(u'\r'));
      QStringList lines = ValueLines(condition.Value);
      if (breaks > kMostLinesShownInFull) {
        // If the value splits into 20 lines, ten are shown and the number put in is 10.
        more = QString(texts.MoreItems)
                   .replace(QStringLiteral("%s"), QString::number(lines.size() - kMaxShownLines));
        lines = lines.mid(0, kMaxShownLines);
      }
      const QString joint = QStringLiteral("' ") + (condition.bAnyone != 0 ? texts.Or : texts.And) +
                            QStringLiteral(" '");
      shown = u'\'' + lines.join(joint) + u'\'';
    }
    if (valueAt >= 0) {
      // The user's value goes in after all placeholders have been looked up, so a %1 or %2 typed
      // in it is kept as text. Only the value is marked as the user's, not the ": " before it.
      line.Replace(valueAt, 2, QStringLiteral(": "), false);
      line.Replace(valueAt + 2, 0, shown, true);
    }
    // \par is four characters in the line but counts as two when shown, hence the 2. "Where the
    // From line contains : bob\par" has 38 characters and the verb at 20, so the length is 16. The
    // "more" text is appended afterwards and stays out of the link.
    result.Value.Length = int(line.Text().size()) - result.Value.Start - 2;
    line.Append(more);
  }
  if (result.Value.Start < 0)
    result.Value = {};
  result.Length = int(line.Text().size());
  condition.LastLineLength = result.Length;

  const QString &text = line.Text();
  const int from = qMax(0, result.Value.Start);
  // The excerpt runs from the verb to \par, "contains : bob" in the example above, and is cut at
  // 50 characters.
  const qsizetype par = text.indexOf(kPar, from, Qt::CaseInsensitive);
  condition.Excerpt = par >= 0 ? text.mid(from, qMin<qsizetype>(par - from, kExcerptLength))
                               : text.left(kExcerptLength);
  if (condition.Source)
    condition.Source->DisplayExcerpt = condition.Excerpt;

  // Escaped must run first: its marks belong to the unencoded characters, and it would not tell
  // the backslashes that EscapeRtf adds from others.
  result.Rtf = EscapeRtf(line.Escaped()) + "\r\n";
  return result;
}

TRuleDescription DrawRuleDescription(std::vector<TDispCondition> &conditions, quint8 andOperation,
                                     const TDescriptionTexts &texts)
{
  TRuleDescription description;
  description.Rtf = kHeader;
  int offset = 0;
  for (size_t i = 0; i < conditions.size(); ++i) {
    TDispCondition &condition = conditions[i];
    condition.RefreshTexts(texts);
    const TConditionLine line = DescribeCondition(condition, i == 0, andOperation, texts);
    TConditionLinks links{line.Conjunction, line.Value};
    // A start of -1 means no link and must not be shifted, or it would turn into a real position.
    if (links.Conjunction.Start >= 0)
      links.Conjunction.Start += offset;
    if (links.Value.Start >= 0)
      links.Value.Start += offset;
    description.Links.append(links);
    description.Rtf += line.Rtf;
    // Moves on by the shown length, in which \par counts 2 instead of 4: after a line of 38 the
    // next starts 36 further on. This relies on one \par in each template.
    offset += line.Length - 2;
  }
  description.Rtf += " }";
  return description;
}

QByteArray EscapeRtf(const QString &text)
{
  QByteArray rtf;
  rtf.reserve(text.size());
  for (const QChar c : text) {
    const char16_t code = c.unicode();
    if (code < 256) {
      rtf += char(code);
      continue;
    }
    // The fallback byte for readers that do not know \u: the first byte of the character in
    // the system's code page (UTF-8 here), "?" for half a surrogate pair.
    const QByteArray converted = c.isSurrogate() ? QByteArray("?") : QString(c).toUtf8();
    rtf += "\\u" + QByteArray::number(int(code)) + "\\'" +
           QByteArray::number(quint8(converted.at(0)), 16).toUpper().rightJustified(2, '0');
  }
  return rtf;
}

TClickTarget ResolveClick(const QString &clickedText, const std::vector<TDispCondition> &conditions,
                          const TDescriptionTexts &texts)
{
  TClickTarget target;
  if (clickedText == texts.And || clickedText == texts.Or) {
    target.Conjunction = true;
    return target;
  }
  for (size_t i = 0; i < conditions.size(); ++i) {
    const QString &excerpt = conditions[i].Excerpt;
    // An empty excerpt would match any text. The test is for a beginning because the excerpt may
    // have been cut shorter than the text clicked.
    if (!excerpt.isEmpty() && clickedText.startsWith(excerpt))
      target.Conditions.append(int(i));
  }
  return target;
}

QString KeywordSentence(const TDispCondition &condition, const TDescriptionTexts &texts)
{
  const int type = qBound(0, int(condition.CondType), 4);
  QString sentence = texts.Templates[type];
  // Both removals come before the keywords are put in, so a \par or %1 typed as part of a keyword
  // survives.
  sentence.remove(kPar).remove(kArgument);
  QString verb = texts.Verb(type, condition.bContains);
  QStringList lines = ValueLines(condition.Value);
  const QString joint =
      QStringLiteral("' ") + (condition.bAnyone != 0 ? texts.Or : texts.And) + QStringLiteral(" '");
  // Keywords a and b turn "contains %1" into "contains 'a' or 'b'" when bAnyone is set and Or is
  // "or". Unlike in the description, the list is not shortened.
  verb.replace(kArgument, u'\'' + lines.join(joint) + u'\'');
  return sentence.replace(QStringLiteral("%2"), verb);
}
