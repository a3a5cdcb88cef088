#pragma once

#include "rules/RuleDescription.h"

#include <QObject>
#include <QStringList>

class QTextBrowser;

// Shows a rule description in a read-only text box: its rich text through our own reader,
// and its link ranges as anchors. A click on one reports the link's text (as the description
// counts it, a line break as CR LF) once the click has been handled, so that the handler may
// redraw the box.
class TRuleDescriptionView : public QObject
{
  Q_OBJECT
public:
  explicit TRuleDescriptionView(QTextBrowser *box);

  void Show(const TRuleDescription &description);
  void Clear();
  // The texts of the links, in the order of the description's ranges (conjunction before
  // value for each condition).
  const QStringList &LinkTexts() const { return m_linkTexts; }
  // Acts as a click on the link whose text is text (for the keyboard and for tests).
  void ClickLink(int index);

Q_SIGNALS:
  void LinkClicked(const QString &text);

private:
  QTextBrowser *m_box;
  QStringList m_linkTexts;
};
