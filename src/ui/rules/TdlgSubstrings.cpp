/*
 * Edits the keywords of a condition as lines of a text box, along with its two options and a find
 * box. The box uses plain line feeds while the condition's Value uses CR LF, so text is converted
 * on the way in and out. Option changes are held in members and keywords in the box until ApplyTo
 * writes them to a condition; accept first drops the blank lines.
 */
#include "ui/rules/TdlgSubstrings.h"

#include "ui/rules/RuleDialogSupport.h"
#include "ui/rules/TdlgFindKeyword.h"
#include "ui/rules/TdlgSubstrOptions.h"

#include "ui_TdlgSubstrings.h"

#include <QShortcut>
#include <QTextBlock>

namespace
{

QStringList BoxLines(const QPlainTextEdit *box)
{
  return box->toPlainText().split(u'\n');
}

} // namespace

TdlgSubstrings::TdlgSubstrings(const TDispCondition &condition, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgSubstrings>()), m_contains(condition.bContains),
      m_anyone(condition.bAnyone), m_condType(condition.CondType)
{
  ui->setupUi(this);
  QString text = condition.Value;
  // The pair is replaced before the single CR; the other way round "a\r\nb" would turn into two
  // line breaks and show an empty line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  ui->Keywords->setPlainText(text);
  connect(ui->Keywords, &QPlainTextEdit::textChanged, this, &TdlgSubstrings::keywordsChanged);
  connect(ui->btnOptions, &QPushButton::clicked, this, &TdlgSubstrings::optionsClick);
  connect(ui->btnFind, &QPushButton::clicked, this, &TdlgSubstrings::showFind);
  auto *findKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  connect(findKey, &QShortcut::activated, this, &TdlgSubstrings::showFind);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The text was set before the signal was connected, so the Options button gets its first state
  // here.
  keywordsChanged();
}

TdlgSubstrings::~TdlgSubstrings() = default;

void TdlgSubstrings::keywordsChanged()
{
  ui->btnOptions->setEnabled(!ui->Keywords->toPlainText().isEmpty());
}

// The options dialog receives a temporary condition with the text as it stands now, so its preview
// includes keywords not yet confirmed. Cancel leaves both members as they were.
void TdlgSubstrings::optionsClick()
{
  TDispCondition preview = TDispCondition::OfType(m_condType);
  preview.Value = BoxLines(ui->Keywords).join(QStringLiteral("\r\n"));
  preview.bContains = m_contains;
  preview.bAnyone = m_anyone;
  TdlgSubstrOptions options(preview, this);
  if (options.exec() != QDialog::Accepted)
    return;
  m_contains = options.Contains();
  m_anyone = options.Anyone();
}

void TdlgSubstrings::accept()
{
  QStringList lines = BoxLines(ui->Keywords);
  // Lines of nothing but white space are dropped: "a", " ", "b" becomes "a", "b". The other lines
  // keep their own spaces.
  lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
  ui->Keywords->setPlainText(lines.join(u'\n'));
  QDialog::accept();
}

void TdlgSubstrings::ApplyTo(TDispCondition &condition) const
{
  // The trim works on the joined text, so it removes space before the first keyword and after the
  // last one, not around those between.
  condition.Value = BoxLines(ui->Keywords).join(QStringLiteral("\r\n")).trimmed();
  condition.bContains = m_contains;
  condition.bAnyone = m_anyone;
}

void TdlgSubstrings::showFind()
{
  // The find box is created once and then reused; as a child of this dialog it is freed with it.
  if (!m_find) {
    m_find = new TdlgFindKeyword(this);
    connect(m_find, &TdlgFindKeyword::FindNext, this, &TdlgSubstrings::findNext);
  }
  m_find->show();
  // Placed after show, when the frame geometry it reads belongs to a visible window.
  placeFind();
  m_find->raise();
  m_find->activateWindow();
}

// The find box must not hide the lines it finds.
void TdlgSubstrings::placeFind()
{
  const QRect box(ui->Keywords->mapToGlobal(QPoint(0, 0)), ui->Keywords->size());
  const QRect find = m_find->frameGeometry();
  // Just the top left and bottom right corners are tested. When either is over the keywords, the
  // find box moves right above them: with the keywords at 300 and a height of 120 it goes to 180.
  if (box.contains(find.topLeft()) || box.contains(find.bottomRight()))
    m_find->move(find.left(), box.top() - find.height());
}

void TdlgSubstrings::findNext()
{
  QPlainTextEdit *box = ui->Keywords;
  const int caretLine = box->textCursor().blockNumber();
  const TKeywordSearch::THit hit =
      m_search.FindNext(BoxLines(box), caretLine, m_find->FindText(), m_find->Down());
  if (hit.Line < 0)
    return;
  // Each line of the box is one text block, so the line index of the hit is also its block number.
  const QTextBlock block = box->document()->findBlockByNumber(hit.Line);
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + hit.Column);
  // Keeping the anchor selects the hit and leaves the caret on its line, which the next search
  // passes on as its starting line.
  cursor.setPosition(block.position() + hit.Column + hit.Length, QTextCursor::KeepAnchor);
  box->setTextCursor(cursor);
  box->ensureCursorVisible();
}
