/*
 * Turns a rule description into a document with clickable ranges, and a click back into the text
 * of its range. Show builds a new document, marks each range as an anchor whose address is its
 * index in m_linkTexts, and puts the document into the box. A click brings that index back to
 * ClickLink, which emits the stored text. The anchors and m_linkTexts must therefore be replaced
 * together.
 */
#include "ui/rules/TRuleDescriptionView.h"

#include "ui/rules/RtfReader.h"

#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <vector>

TRuleDescriptionView::TRuleDescriptionView(QTextBrowser *box) : QObject(box), m_box(box)
{
  // An address here is just a number such as "2"; the box would otherwise try to load it as a page
  // in place of the description.
  m_box->setOpenLinks(false);
  m_box->setOpenExternalLinks(false);
  connect(m_box, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
    bool ok = false;
    const int index = url.toString().toInt(&ok);
    if (ok)
      ClickLink(index);
  });
}

void TRuleDescriptionView::Show(const TRuleDescription &description)
{
  auto *document = new QTextDocument(m_box);
  document->setDefaultFont(m_box->font());
  ReadRtf(description.Rtf, *document);

  // The ranges count a line break as two characters; the document counts one.
  const QString plain = document->toPlainText();
  QString shown;
  std::vector<int> documentPosition;
  // For "ab\ncd", shown becomes "ab\r\ncd" and documentPosition 0, 1, 2, 3, 3, 4, 5, so a range
  // starting at 4 (the c) lands on document position 3.
  for (int i = 0; i < plain.size(); ++i) {
    const bool isBreak = plain.at(i) == u'\n';
    documentPosition.push_back(i);
    shown += isBreak ? u'\r' : plain.at(i);
    if (isBreak) {
      documentPosition.push_back(i + 1);
      shown += u'\n';
    }
  }
  // One entry past the text, for a range that ends with it.
  documentPosition.push_back(int(plain.size()));

  m_linkTexts.clear();
  QList<TLinkRange> ranges;
  for (const TConditionLinks &links : description.Links) {
    if (links.Conjunction.Start >= 0)
      ranges.append(links.Conjunction);
    if (links.Value.Start >= 0)
      ranges.append(links.Value);
  }
  QTextCharFormat link;
  link.setAnchor(true);
  link.setFontUnderline(true);
  link.setForeground(m_box->palette().link());
  for (const TLinkRange &range : ranges) {
    const int start = qBound(0, range.Start, int(shown.size()));
    const int end = qBound(start, range.Start + range.Length, int(shown.size()));
    link.setAnchorHref(QString::number(m_linkTexts.size()));
    m_linkTexts.append(shown.mid(start, end - start));
    QTextCursor cursor(document);
    cursor.setPosition(documentPosition[size_t(start)]);
    cursor.setPosition(documentPosition[size_t(end)], QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(link);
  }
  // The box deletes only the document it made itself; ours go when replaced.
  QTextDocument *old = m_box->document();
  // Found out before setDocument, which may delete old.
  const bool ours = old && old->parent() == m_box;
  m_box->setDocument(document);
  if (ours)
    old->deleteLater();
  m_box->moveCursor(QTextCursor::Start);
}

void TRuleDescriptionView::Clear()
{
  m_linkTexts.clear();
  m_box->clear();
}

// The queued call carries its own copy of the text, because m_linkTexts may have been replaced by
// the time it runs.
void TRuleDescriptionView::ClickLink(int index)
{
  if (index < 0 || index >= m_linkTexts.size())
    return;
  // Handled after the click, as the box may be redrawn by whoever answers it.
  QMetaObject::invokeMethod(
      this, [this, text = m_linkTexts.at(index)] { Q_EMIT LinkClicked(text); },
      Qt::QueuedConnection);
}
