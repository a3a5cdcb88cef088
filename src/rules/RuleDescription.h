#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TCondition;

// The texts a rule description is made of, taken from the message string table so that a
// language file changes them. Indexed by condition type 0..4 where they depend on it.
struct TDescriptionTexts {
  QString Captions[5];     // the rule dialog's condition list
  QString Templates[5];    // "%1Where the From line %2\par": one line per condition
  QString Contains;        // "contains %1"
  QString DoesNotContain;  // "does not contain %1"
  QString MoreThan;        // "more than %1"
  QString LessThan;        // "less than %1"
  QString Placeholders[5]; // shown as the value while a condition has none
  QString And;
  QString Or;
  QString Actions[3]; // the rule dialog's action list, by action number
  QString MoreItems;  // "(...and %s more)"

  static TDescriptionTexts FromMessageStrings();
  // The verb phrase of a condition type and contains flag.
  QString Verb(int condType, quint8 contains) const;
  QString Conjunction(quint8 andOperation) const { return andOperation != 0 ? And : Or; }
};

// A character range of the description as shown, each paragraph break counting two
// characters (CR LF). Start is -1 for no range.
struct TLinkRange {
  int Start = -1;
  int Length = 0;
  bool operator==(const TLinkRange &) const = default;
};

// The working copy of one condition while a rule is edited and described. Changing it
// never touches the rule until CopyTo.
struct TDispCondition {
  qint32 CondType = 0;
  QString Template;
  QString Placeholder;
  QString Verb;
  QString Value; // the condition's Substrings
  int LastLineLength = 0;
  qint64 Size = 0;
  quint8 UseList = 0;
  quint8 bContains = 1;
  quint8 bAnyone = 1;
  TCondition *Source = nullptr; // none for a condition added in the rule dialog
  QString Excerpt;
  qint32 NewCount = 0;

  static TDispCondition From(TCondition &condition);
  static TDispCondition OfType(qint32 condType);
  void CopyTo(TCondition &condition) const;
  // Takes the template, placeholder word and verb phrase for this condition from texts.
  void RefreshTexts(const TDescriptionTexts &texts);
};

// One condition's line of the description.
struct TConditionLine {
  QByteArray Rtf; // escaped, CR LF at the end
  int Length = 0; // of the unescaped line, "\par" counted as four characters
  TLinkRange Conjunction;
  TLinkRange Value;
};

struct TConditionLinks {
  TLinkRange Conjunction; // none for the first condition
  TLinkRange Value;
};

struct TRuleDescription {
  QByteArray Rtf;
  QList<TConditionLinks> Links; // one per condition, in the description's coordinates
};

// The line of one condition; stores the excerpt that a click on its value is matched by
// (also in the source condition's DisplayExcerpt).
TConditionLine DescribeCondition(TDispCondition &condition, bool isFirst, quint8 andOperation,
                                 const TDescriptionTexts &texts);

// The whole description of a rule's conditions; refreshes each condition's texts first.
TRuleDescription DrawRuleDescription(std::vector<TDispCondition> &conditions, quint8 andOperation,
                                     const TDescriptionTexts &texts);

// Rich text of a text: characters below 256 as their byte, others as \uN followed by one
// fallback byte.
QByteArray EscapeRtf(const QString &text);

// What a click on a link of the description means: the and/or switch, or the value dialogs
// of these conditions, in order (several conditions can show the same text).
struct TClickTarget {
  bool Conjunction = false;
  QList<int> Conditions;
};
TClickTarget ResolveClick(const QString &clickedText, const std::vector<TDispCondition> &conditions,
                          const TDescriptionTexts &texts);

// The value text of a Subject condition's options preview: the sentence of the condition with
// every keyword quoted and joined by "or" or "and".
QString KeywordSentence(const TDispCondition &condition, const TDescriptionTexts &texts);
